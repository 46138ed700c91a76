// SPDX-License-Identifier: BSD-3-Clause
// The subcommands that work on files: import and check.
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <map>
#include <memory>
#include <span>
#include <system_error>
#include <vector>

#include "check.h"
#include "commands.h"
#include "common/input_text.h"
#include "files/tcon_record_line.h"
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

// The base library's channel the command writes its output on; the
// library's own loads and saves use 3, 47, 48 and 8.
constexpr int32_t kOutputChannel = 91;

std::string status_reason(int32_t status) {
  return status >= orvinta::kFileStatusBase ? std::strerror(status - orvinta::kFileStatusBase)
                                            : "status " + std::to_string(status);
}

// Why a file of these records would not load as the records it was written
// from: a record whose values do not fit the columns is written as a line the
// reader cannot read or passes over (asterisks). The lines are those the
// library's writer makes of the records, checked before anything is written.
// Empty when every line reads back.
std::string unreadable_record(std::span<const Tconstrecord> records) {
  std::string lines;
  for (const Tconstrecord& record : records) {
    const auto line = vellamor::detail::format_record_line(record).line;
    lines.append(line.data(), line.size()).append(1, '\n');
  }
  for (const CheckProblem& problem : check_timing_constants(lines).problems) {
    if (!problem.stopsLoad && !problem.lostOnLoad) continue;
    const int64_t index = problem.line - 1;
    if (index < 0 || index >= static_cast<int64_t>(records.size())) {
      return "line " + std::to_string(problem.line) + " would not read back (" + problem.message + ")";
    }
    const Tconstrecord& record = records[static_cast<std::size_t>(index)];
    return "the record of " + format_day_or_instant(record.ds50UTC) +
           " does not fit the file's columns (UT1-UTC " + fixed(record.ut1MinusUTC, 5) + " s, rate " +
           fixed(record.ut1Rate * 1000.0, 3) + " ms/day)";
  }
  return {};
}

// Writes the shared table (the records given) as the library's save does,
// then the metadata lines, to out: through the base library's replacing file
// channel, so that out appears whole or not at all (a temporary of a name of
// its own beside the target, fsynced and renamed over it; symbolic links
// followed, the target's permissions kept, a target its owner protected
// refused). The library writes a device or FIFO in place; an import makes a
// file, so the command refuses them. Records the file could not hold are
// refused before anything is written. The exit status: 0, 1 for records the
// file cannot hold, 2 when writing failed.
int write_timing_constants(const std::string& out, const ImportMetadata& metadata,
                           std::span<const Tconstrecord> records, std::string& error) {
  const auto refuse = [&](std::string_view reason) {
    error = "cannot write " + out + ": " + std::string(reason);
    return kExitUsage;
  };
  if (const std::string unreadable = unreadable_record(records); !unreadable.empty()) {
    error = "nothing written: " + unreadable;
    return kExitProblems;
  }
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
  tools::LineSplitter lines(metadataLines);
  for (std::string_view line; status == 0 && lines.next(line);)
    status = orvinta::filewriteline(kOutputChannel, line);
  if (status != 0) {
    orvinta::fileabort(kOutputChannel);
    return refuse(status_reason(status));
  }
  if (const int32_t closed = orvinta::fileclose(kOutputChannel); closed != 0)
    return refuse(status_reason(closed));
  return kExitOk;
}

}  // namespace

int import_command(const Arguments& arguments, Context& context) {
  if (!arguments.positional.empty())
    return context.usage("unexpected argument '" + arguments.positional[0] + "'");
  const auto leapFile = arguments.value("--leap-seconds");
  const std::vector<std::string> eopFiles = arguments.values("--eop");
  const auto outFile = arguments.value("--output");
  if (!leapFile || eopFiles.empty() || !outFile) {
    return context.usage("--leap-seconds FILE, --eop FILE and -o OUT are all needed");
  }
  std::string error;
  // Every input read here as the library reads its files (regular files
  // only, a bounded size): one that cannot be read is no error in the input.
  const auto leapText = read_whole_file(*leapFile, error);
  if (!leapText) return context.fail(error);
  std::vector<std::string> eopTexts;
  for (const auto& eopFile : eopFiles) {
    auto eopText = read_whole_file(eopFile, error);
    if (!eopText) return context.fail(error);
    eopTexts.push_back(std::move(*eopText));
  }
  std::vector<importers::InputText> eopInputs;
  for (std::size_t k = 0; k < eopFiles.size(); ++k) eopInputs.push_back({eopTexts[k], eopFiles[k]});

  importers::ImportOptions options;
  std::unique_ptr<ProgressBar> progress;
  std::size_t progressFile = 0;
  if (context.env.stderrIsTerminal && !context.quiet) {
    options.progress = [&](std::size_t file, std::size_t done, std::size_t total) {
      if (!progress || file != progressFile) {
        progress = std::make_unique<ProgressBar>(
            context.err, "reading " + printable(fs::path(eopFiles[file]).filename().string()));
        progressFile = file;
      }
      progress->update(done, total);
    };
  }
  const auto imported = importers::import_timing_constants({*leapText, *leapFile}, eopInputs, options);
  progress.reset();

  std::size_t errors = 0;
  for (const auto& diagnostic : imported.diagnostics) {
    const bool isError = diagnostic.severity == importers::Severity::error;
    errors += isError ? 1 : 0;
    if (isError || !context.quiet) context.err << printable(importers::format_diagnostic(diagnostic)) << '\n';
  }
  if (!imported.ok()) {
    return context.fail(
        "nothing written: " + std::to_string(errors) + " error" + (errors == 1 ? "" : "s") + " in the input",
        kExitProblems);
  }
  const auto& records = imported.value.records;
  if (records.empty())
    return context.fail("nothing written: the inputs give no record from 1972 on", kExitProblems);

  // Recorded by file name, without the directories of this machine.
  importers::TimingConstantsImport named = imported.value;
  for (auto& source : named.sources) source.file = fs::path(source.file).filename().string();
  const ImportMetadata metadata = metadata_of_import(named, fs::path(*leapFile).filename().string());
  cleartcon();
  updatetconarr(records);
  if (const int status = write_timing_constants(*outFile, metadata, records, error); status != kExitOk) {
    return context.fail(error, status);
  }

  context.out << "wrote " << printable(*outFile) << ": " << records.size() << " records, "
              << format_day_or_instant(records.front().ds50UTC) << " to "
              << format_day_or_instant(records.back().ds50UTC) << "; leap-second list expires "
              << (metadata.leapListExpiryDs50 ? format_day_or_instant(*metadata.leapListExpiryDs50)
                                              : "(not given)")
              << "; last observed EOP day "
              << (metadata.lastObservedDs50 ? format_day_or_instant(*metadata.lastObservedDs50) : "none")
              << ", last EOP day " << format_day_or_instant(imported.value.lastEopDs50UTC) << '\n';
  for (const auto& junction : metadata.junctions) context.out << "junction " << printable(junction) << '\n';
  return kExitOk;
}

namespace {

// The leap seconds of a list file (its diagnostics reported), or of the
// built-in data: TAI-UTC from each change on, valid to the list's expiry.
std::optional<LeapSecondReference> leap_second_reference(const std::optional<std::string>& listFile,
                                                         const Context& context) {
  LeapSecondReference reference;
  if (listFile) {
    std::string error;
    const auto text = read_whole_file(*listFile, error);
    if (!text) {
      context.fail(error);
      return std::nullopt;
    }
    const auto list = importers::parse_leap_seconds_list(*text, *listFile);
    for (const auto& diagnostic : list.diagnostics) {
      context.err << printable(importers::format_diagnostic(diagnostic)) << '\n';
    }
    if (!list.ok()) {
      context.fail(*listFile + ": not a leap-second list to check against");
      return std::nullopt;
    }
    reference.name = "the leap-second list " + printable(fs::path(*listFile).filename().string());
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
  reference.name =
      "the leap seconds of the built-in data (" +
      (metadata.leapSecondsFile.empty() ? std::string("its leap-second list") : metadata.leapSecondsFile) + ")";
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

  // Each problem is printed as it is found; beyond the listing cap of a file
  // only its count is kept, so that a file of junk costs no memory per line.
  int64_t problems = 0;
  std::map<std::string, int64_t, std::less<>> perFile;
  const auto print = [&](const CheckProblem& problem) {
    ++problems;
    if (++perFile[problem.file] <= kListedProblemsPerFile) {
      context.out << printable(problem.file) << ':' << problem.line << ": " << printable(problem.message)
                  << '\n';
    }
  };
  const CheckTotals totals = check_timing_constants(*text, file, print, &*leapSeconds);
  for (const auto& [name, count] : perFile) {
    if (count > kListedProblemsPerFile) {
      context.out << printable(name) << ": " << count - kListedProblemsPerFile
                  << " further problems not listed\n";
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
  context.out << "; " << (problems == 0 ? "no" : std::to_string(problems)) << " problem"
              << (problems == 1 ? "" : "s") << '\n';
  return problems == 0 ? kExitOk : kExitProblems;
}

}  // namespace vellamor::cli
