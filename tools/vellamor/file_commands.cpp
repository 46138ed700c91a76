// The subcommands that work on files: import and check.
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <map>
#include <memory>
#include <system_error>

#include "check.h"
#include "commands.h"
#include "importers/iers_import.h"
#include "importers/import_detail.h"
#include "orvinta/orvinta.h"
#include "progress.h"
#include "text_output.h"
#include "time_text.h"
#include "vellamor/tcon.h"
#include "vellamor/tconfiles.h"

namespace vellamor::cli {
namespace {

namespace fs = std::filesystem;

// The base library's channel the command writes its output on; the
// library's own loads and saves use 3, 47, 48 and 8.
constexpr int32_t kOutputChannel = 91;

std::string status_reason(int32_t status) {
  return status >= orvinta::kFileStatusBase ? std::strerror(status - orvinta::kFileStatusBase)
                                            : "status " + std::to_string(status);
}

// Writes the shared table as the library's save does, then the metadata
// lines, to out: through the base library's replacing file channel, so that
// out appears whole or not at all (a temporary of a name of its own beside
// the target, fsynced and renamed over it; symbolic links followed, the
// target's permissions kept, a target its owner protected refused). The
// library writes a device or FIFO in place; an import makes a file, so the
// command refuses them.
bool write_timing_constants(const std::string& out, const ImportMetadata& metadata, std::string& error) {
  const auto refuse = [&](std::string_view reason) {
    error = "cannot write " + out + ": " + std::string(reason);
    return false;
  };
  if (!out.empty() && out.back() == ' ') return refuse("the name ends in a blank");
  std::error_code ignored;
  const fs::file_status target = fs::status(out, ignored);
  if (fs::exists(target) && !fs::is_regular_file(target) && !fs::is_directory(target)) {
    return refuse("it is not a regular file (a FIFO, device or socket)");
  }
  if (const int32_t status = orvinta::fileopen(kOutputChannel, out, orvinta::kModeWrite); status != 0) {
    return refuse(status_reason(status));
  }
  int32_t status = writetconstrec(kOutputChannel);
  const std::string metadataLines = format_metadata(metadata);
  importers::detail::LineSplitter lines(metadataLines);
  for (std::string_view line; status == 0 && lines.next(line);) status = orvinta::filewriteline(kOutputChannel, line);
  if (status != 0) {
    orvinta::fileabort(kOutputChannel);
    return refuse(status_reason(status));
  }
  if (const int32_t closed = orvinta::fileclose(kOutputChannel); closed != 0) return refuse(status_reason(closed));
  return true;
}

}  // namespace

int import_command(const Arguments& arguments, Context& context) {
  if (!arguments.positional.empty()) return context.usage("unexpected argument '" + arguments.positional[0] + "'");
  const auto leapFile = arguments.value("--leap-seconds");
  const auto eopFile = arguments.value("--eop");
  const auto outFile = arguments.value("--output");
  if (!leapFile || !eopFile || !outFile) return context.usage("--leap-seconds FILE, --eop FILE and -o OUT are all needed");
  std::string error;
  const auto leapText = read_whole_file(*leapFile, error);
  if (!leapText) return context.fail(error);
  const auto eopText = read_whole_file(*eopFile, error);
  if (!eopText) return context.fail(error);

  importers::ImportOptions options;
  std::unique_ptr<ProgressBar> progress;
  if (context.env.stderrIsTerminal && !context.quiet) {
    progress = std::make_unique<ProgressBar>(context.err, "reading " + fs::path(*eopFile).filename().string());
    options.progress = [&progress](std::size_t done, std::size_t total) { progress->update(done, total); };
  }
  const auto imported = importers::import_timing_constants(*leapText, *leapFile, *eopText, *eopFile, options);
  if (progress) progress->finish();

  std::size_t errors = 0;
  for (const auto& diagnostic : imported.diagnostics) {
    const bool isError = diagnostic.severity == importers::Severity::error;
    errors += isError ? 1 : 0;
    if (isError || !context.quiet) context.err << printable(importers::format_diagnostic(diagnostic)) << '\n';
  }
  if (!imported.ok()) {
    return context.fail("nothing written: " + std::to_string(errors) + " error" + (errors == 1 ? "" : "s") +
                            " in the input",
                        kExitProblems);
  }
  const auto& records = imported.value.records;
  if (records.empty()) return context.fail("nothing written: the inputs give no record from 1972 on", kExitProblems);

  cleartcon();
  updatetconarr(records);
  const ImportMetadata metadata =
      metadata_of_import(imported.value, fs::path(*leapFile).filename().string(),
                         fs::path(*eopFile).filename().string(), importers::detect_eop_format(*eopText));
  if (!write_timing_constants(*outFile, metadata, error)) return context.fail(error);

  context.out << "wrote " << printable(*outFile) << ": " << records.size() << " records, "
              << format_day_or_instant(records.front().ds50UTC) << " to "
              << format_day_or_instant(records.back().ds50UTC) << "; leap-second list expires "
              << (metadata.leapListExpiryDs50 ? format_day_or_instant(*metadata.leapListExpiryDs50) : "(not given)")
              << "; last EOP day " << format_day_or_instant(imported.value.lastEopDs50UTC) << '\n';
  return kExitOk;
}

int check_command(const Arguments& arguments, Context& context) {
  if (arguments.positional.size() != 1) return context.usage("check takes one FILE");
  const std::string& file = arguments.positional.front();
  std::string error;
  const auto text = read_whole_file(file, error);
  if (!text) return context.fail(error);

  // Each problem is printed as it is found; beyond the listing cap of a file
  // only its count is kept, so that a file of junk costs no memory per line.
  int64_t problems = 0;
  std::map<std::string, int64_t, std::less<>> perFile;
  const CheckTotals totals = check_timing_constants(*text, file, [&](const CheckProblem& problem) {
    ++problems;
    if (++perFile[problem.file] <= kListedProblemsPerFile) {
      context.out << printable(problem.file) << ':' << problem.line << ": " << printable(problem.message) << '\n';
    }
  });
  for (const auto& [name, count] : perFile) {
    if (count > kListedProblemsPerFile) {
      context.out << printable(name) << ": " << count - kListedProblemsPerFile << " further problems not listed\n";
    }
  }
  context.out << printable(file) << ": " << totals.records << " record" << (totals.records == 1 ? "" : "s");
  if (totals.referencedRecords > 0) context.out << " (" << totals.referencedRecords << " in referenced files)";
  if (totals.firstDs50UTC) {
    context.out << ", " << format_day_or_instant(*totals.firstDs50UTC) << " to "
                << format_day_or_instant(*totals.lastDs50UTC);
  } else {
    context.out << " (a timing-constants file without records sets nothing)";
    ++problems;
  }
  context.out << "; " << (problems == 0 ? "no" : std::to_string(problems)) << " problem" << (problems == 1 ? "" : "s")
              << '\n';
  return problems == 0 ? kExitOk : kExitProblems;
}

}  // namespace vellamor::cli
