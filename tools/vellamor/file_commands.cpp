// The subcommands that work on files: import and check.
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <span>
#include <system_error>

#include "check.h"
#include "commands.h"
#include "importers/iers_import.h"
#include "orvinta/orvinta.h"
#include "progress.h"
#include "text_output.h"
#include "time_text.h"
#include "vellamor/tcon.h"
#include "vellamor/tconfiles.h"

namespace vellamor::cli {
namespace {

namespace fs = std::filesystem;

// A regular file that opens for reading; else the reason.
bool readable(const std::string& file, std::string& error) {
  std::error_code status;
  if (fs::is_directory(file, status)) {
    error = file + ": cannot read: it is a directory";
    return false;
  }
  std::ifstream in(file, std::ios::binary);
  if (!in) {
    error = file + ": cannot open: " + std::strerror(errno);
    return false;
  }
  return true;
}

// The first record line of the file the writer makes: after three empty
// lines and its 18-line header.
constexpr int64_t kFirstRecordLine = 22;

// Why the file just written would not load as the records it was written
// from: a record whose values do not fit the columns is written as a line
// the reader cannot read or passes over (asterisks). Empty when it loads.
std::string unreadable_record(const std::string& file, std::span<const Tconstrecord> records) {
  std::string error;
  const auto text = read_whole_file(file, error);
  if (!text) return error;
  for (const CheckProblem& problem : check_timing_constants(*text).problems) {
    if (!problem.stopsLoad && !problem.lostOnLoad) continue;
    const int64_t index = problem.line - kFirstRecordLine;
    std::string what = "line " + std::to_string(problem.line) + " would not read back (" + problem.message + ")";
    if (index >= 0 && index < static_cast<int64_t>(records.size())) {
      const Tconstrecord& record = records[static_cast<std::size_t>(index)];
      what = "the record of " + format_day_or_instant(record.ds50UTC) + " does not fit the file's columns (UT1-UTC " +
             fixed(record.ut1MinusUTC, 5) + " s, rate " + fixed(record.ut1Rate * 1000.0, 3) + " ms/day)";
    }
    return what;
  }
  return {};
}

// Writes the shared table to out through the library's writer, then the
// metadata lines, into a file beside out that replaces it only when all of
// it was written and it reads back as the records. The exit status: 0, 1 for
// records the file cannot hold, 2 when writing failed.
int write_timing_constants(const std::string& out, const ImportMetadata& metadata,
                           std::span<const Tconstrecord> records, std::string& error) {
  const std::string partial = out + ".partial";
  const auto discard = [&partial] {
    std::error_code ignored;
    fs::remove(partial, ignored);
  };
  if (const int32_t status = tconsavefile(partial, 0, 0); status != 0) {
    error = "cannot write " + partial + ": " +
            (status >= orvinta::kFileStatusBase ? std::strerror(status - orvinta::kFileStatusBase)
                                                : "status " + std::to_string(status));
    discard();
    return kExitUsage;
  }
  {
    std::ofstream file(partial, std::ios::binary | std::ios::app);
    file << format_metadata(metadata);
    file.close();
    if (!file) {
      error = "cannot write " + partial + ": " + std::strerror(errno);
      discard();
      return kExitUsage;
    }
  }
  if (const std::string unreadable = unreadable_record(partial, records); !unreadable.empty()) {
    error = "nothing written: " + unreadable;
    discard();
    return kExitProblems;
  }
  std::error_code status;
  fs::rename(partial, out, status);
  if (status) {
    error = "cannot replace " + out + ": " + status.message();
    discard();
    return kExitUsage;
  }
  return kExitOk;
}

}  // namespace

int import_command(const Arguments& arguments, Context& context) {
  if (!arguments.positional.empty()) return context.usage("unexpected argument '" + arguments.positional[0] + "'");
  const auto leapFile = arguments.value("--leap-seconds");
  const std::vector<std::string> eopFiles = arguments.values("--eop");
  const auto outFile = arguments.value("--output");
  if (!leapFile || eopFiles.empty() || !outFile) {
    return context.usage("--leap-seconds FILE, --eop FILE and -o OUT are all needed");
  }
  std::string error;
  if (!readable(*leapFile, error)) return context.fail(error);
  for (const auto& eopFile : eopFiles) {
    if (!readable(eopFile, error)) return context.fail(error);
  }

  importers::ImportOptions options;
  std::unique_ptr<ProgressBar> progress;
  std::size_t progressFile = 0;
  if (context.env.stderrIsTerminal && !context.quiet) {
    options.progress = [&](std::size_t file, std::size_t done, std::size_t total) {
      if (!progress || file != progressFile) {
        progress = std::make_unique<ProgressBar>(context.err, "reading " + fs::path(eopFiles[file]).filename().string());
        progressFile = file;
      }
      progress->update(done, total);
    };
  }
  const auto imported = importers::import_timing_constants(
      *leapFile, std::vector<fs::path>(eopFiles.begin(), eopFiles.end()), options);
  progress.reset();

  std::size_t errors = 0;
  for (const auto& diagnostic : imported.diagnostics) {
    const bool isError = diagnostic.severity == importers::Severity::error;
    errors += isError ? 1 : 0;
    if (isError || !context.quiet) context.err << importers::format_diagnostic(diagnostic) << '\n';
  }
  if (!imported.ok()) {
    return context.fail("nothing written: " + std::to_string(errors) + " error" + (errors == 1 ? "" : "s") +
                            " in the input",
                        kExitProblems);
  }
  const auto& records = imported.value.records;
  if (records.empty()) return context.fail("nothing written: the inputs give no record from 1972 on", kExitProblems);

  // Recorded by file name, without the directories of this machine.
  importers::TimingConstantsImport named = imported.value;
  for (auto& source : named.sources) source.file = fs::path(source.file).filename().string();
  const ImportMetadata metadata = metadata_of_import(named, fs::path(*leapFile).filename().string());
  cleartcon();
  updatetconarr(records);
  if (const int status = write_timing_constants(*outFile, metadata, records, error); status != kExitOk) {
    return context.fail(error, status);
  }

  context.out << "wrote " << *outFile << ": " << records.size() << " records, "
              << format_day_or_instant(records.front().ds50UTC) << " to "
              << format_day_or_instant(records.back().ds50UTC) << "; leap-second list expires "
              << (metadata.leapListExpiryDs50 ? format_day_or_instant(*metadata.leapListExpiryDs50) : "(not given)")
              << "; last observed EOP day "
              << (metadata.lastObservedDs50 ? format_day_or_instant(*metadata.lastObservedDs50) : "none")
              << ", last EOP day " << format_day_or_instant(imported.value.lastEopDs50UTC) << '\n';
  for (const auto& junction : metadata.junctions) context.out << "junction " << junction << '\n';
  return kExitOk;
}

namespace {

// The leap seconds of a list file (its diagnostics reported), or of the
// built-in data: TAI-UTC from each change on, valid to the list's expiry.
std::optional<LeapSecondReference> leap_second_reference(const std::optional<std::string>& listFile,
                                                         const Context& context) {
  LeapSecondReference reference;
  if (listFile) {
    const auto list = importers::read_leap_seconds_list(*listFile);
    for (const auto& diagnostic : list.diagnostics) context.err << importers::format_diagnostic(diagnostic) << '\n';
    if (!list.ok()) {
      context.fail(*listFile + ": not a leap-second list to check against");
      return std::nullopt;
    }
    reference.name = "the leap-second list " + fs::path(*listFile).filename().string();
    for (const auto& entry : list.value.entries) {
      reference.taiMinusUTCFrom.emplace_back(importers::ds50_from_mjd(entry.mjd), entry.taiMinusUTC);
    }
    if (list.value.expiresNtp) reference.validUntilDs50 = importers::ds50_from_ntp(*list.value.expiresNtp);
    return reference;
  }
  const LoadResult builtin = load_constants(std::nullopt);
  if (!builtin.constants) {
    context.fail(builtin.error);
    return std::nullopt;
  }
  const ImportMetadata& metadata = builtin.constants->metadata;
  reference.name = "the leap seconds of the built-in data (" +
                   (metadata.leapSecondsFile.empty() ? std::string("its leap-second list") : metadata.leapSecondsFile) +
                   ")";
  reference.validUntilDs50 = metadata.leapListExpiryDs50;
  for (const auto& record : tconsnapshot()) {
    if (record.ds50UTC < importers::ds50_from_mjd(importers::kMjdOf1972)) continue;
    if (reference.taiMinusUTCFrom.empty() || reference.taiMinusUTCFrom.back().second != record.taiMinusUTC) {
      reference.taiMinusUTCFrom.emplace_back(record.ds50UTC, record.taiMinusUTC);
    }
  }
  cleartcon();
  return reference;
}

}  // namespace

int check_command(const Arguments& arguments, Context& context) {
  if (arguments.positional.size() != 1) return context.usage("check takes one FILE");
  const std::string& file = arguments.positional.front();
  std::string error;
  const auto text = read_whole_file(file, error);
  if (!text) return context.fail(error);
  const auto leapSeconds = leap_second_reference(arguments.value("--leap-seconds"), context);
  if (!leapSeconds) return kExitUsage;

  const CheckReport report = check_timing_constants(*text, &*leapSeconds);
  for (const auto& problem : report.problems) context.out << file << ':' << problem.line << ": " << problem.message << '\n';
  std::size_t problems = report.problems.size();
  context.out << file << ": " << report.records << " record" << (report.records == 1 ? "" : "s");
  if (report.firstDs50UTC) {
    context.out << ", " << format_day_or_instant(*report.firstDs50UTC) << " to "
                << format_day_or_instant(*report.lastDs50UTC);
  } else {
    context.out << " (a timing-constants file without records sets nothing)";
    ++problems;
  }
  context.out << "; " << (problems == 0 ? "no" : std::to_string(problems)) << " problem" << (problems == 1 ? "" : "s")
              << '\n';
  return problems == 0 ? kExitOk : kExitProblems;
}

}  // namespace vellamor::cli
