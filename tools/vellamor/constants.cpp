#include "constants.h"

#include <cmath>
#include <cstring>
#include <vector>

#include "check.h"
#include "importers/import_detail.h"
#include "orvinta/orvinta.h"
#include "time_text.h"
#include "vellamor/tcon.h"
#include "vellamor/tconfiles.h"
#include "vellamor_builtin_metadata.h"

namespace vellamor::cli {
namespace {

std::string metadata_date(const std::optional<double>& ds50) {
  if (!ds50) return "none";
  return *ds50 == std::floor(*ds50) ? format_iso_date(*ds50) : format_iso(*ds50, 0, true);
}

std::optional<double> read_metadata_date(std::string_view value) {
  if (value == "none") return std::nullopt;
  return parse_time_text(value, 0.0).ds50;
}

std::string_view eop_format_name(importers::EopFormat format) noexcept {
  return format == importers::EopFormat::c04 ? "EOP C04" : "finals2000A";
}

std::string status_text(int32_t status) {
  if (status >= orvinta::kFileStatusBase) return std::strerror(status - orvinta::kFileStatusBase);
  return "status " + std::to_string(status);
}

}  // namespace

ImportMetadata metadata_of_import(const importers::TimingConstantsImport& imported, std::string leapSecondsFile,
                                  std::string eopFile, importers::EopFormat format) {
  ImportMetadata metadata;
  metadata.present = true;
  metadata.leapSecondsFile = std::move(leapSecondsFile);
  metadata.eopFile = std::move(eopFile);
  metadata.eopFormat = eop_format_name(format);
  metadata.leapListUpdatedDs50 = imported.leapListUpdatedDs50;
  metadata.leapListExpiryDs50 = imported.leapListExpiryDs50;
  metadata.lastEopDs50 = imported.lastEopDs50UTC;
  metadata.lastObservedDs50 = imported.lastObservedDs50;
  metadata.lastPredictedDs50 = imported.lastPredictedDs50;
  metadata.extrapolatedRecords = imported.extrapolatedRecords;
  return metadata;
}

std::string format_metadata(const ImportMetadata& metadata) {
  const std::pair<std::string_view, std::string> entries[] = {
      {"leap-seconds-file", metadata.leapSecondsFile},
      {"leap-seconds-updated", metadata_date(metadata.leapListUpdatedDs50)},
      {"leap-seconds-expire", metadata_date(metadata.leapListExpiryDs50)},
      {"eop-file", metadata.eopFile},
      {"eop-format", metadata.eopFormat},
      {"last-eop-day", metadata_date(metadata.lastEopDs50)},
      {"last-observed-eop-day", metadata_date(metadata.lastObservedDs50)},
      {"last-predicted-eop-day", metadata_date(metadata.lastPredictedDs50)},
      {"extrapolated-records", std::to_string(metadata.extrapolatedRecords)},
  };
  std::string text;
  for (const auto& [key, value] : entries) {
    text.append(kMetadataPrefix).append(key).append(": ").append(value).append("\n");
  }
  return text;
}

ImportMetadata parse_metadata(std::string_view text) {
  ImportMetadata metadata;
  importers::detail::LineSplitter lines(text);
  std::string_view line;
  while (lines.next(line)) {
    if (!line.starts_with(kMetadataPrefix)) continue;
    line.remove_prefix(kMetadataPrefix.size());
    const std::size_t colon = line.find(':');
    if (colon == std::string_view::npos) continue;
    const std::string_view key = line.substr(0, colon);
    const std::string value(importers::detail::trim_blanks(line.substr(colon + 1)));
    metadata.present = true;
    if (key == "leap-seconds-file") {
      metadata.leapSecondsFile = value;
    } else if (key == "leap-seconds-updated") {
      metadata.leapListUpdatedDs50 = read_metadata_date(value);
    } else if (key == "leap-seconds-expire") {
      metadata.leapListExpiryDs50 = read_metadata_date(value);
    } else if (key == "eop-file") {
      metadata.eopFile = value;
    } else if (key == "eop-format") {
      metadata.eopFormat = value;
    } else if (key == "last-eop-day") {
      metadata.lastEopDs50 = read_metadata_date(value);
    } else if (key == "last-observed-eop-day") {
      metadata.lastObservedDs50 = read_metadata_date(value);
    } else if (key == "last-predicted-eop-day") {
      metadata.lastPredictedDs50 = read_metadata_date(value);
    } else if (key == "extrapolated-records") {
      metadata.extrapolatedRecords = importers::detail::parse_integer(value).value_or(0);
    }
  }
  return metadata;
}

ImportMetadata builtin_metadata() { return parse_metadata(kBuiltinMetadataText); }

std::optional<double> LoadedConstants::last_eop_ds50() const noexcept {
  if (metadata.present && metadata.lastEopDs50) return metadata.lastEopDs50;
  if (records == 0) return std::nullopt;
  return lastDs50UTC;
}

std::optional<std::string> read_whole_file(const std::string& file, std::string& error) {
  std::vector<importers::Diagnostic> diagnostics;
  importers::detail::Reporter reporter(file, diagnostics);
  auto text = importers::detail::read_text_file(file, reporter);
  if (!text) error = file + ": " + (diagnostics.empty() ? std::string("cannot read") : diagnostics.front().message);
  return text;
}

LoadResult load_constants(const std::optional<std::string>& file) {
  LoadResult result;
  LoadedConstants constants;
  cleartcon();
  if (!file) {
    constants.builtin = true;
    constants.source = "built-in";
    constants.metadata = builtin_metadata();
    if (const int32_t status = ReadTConstBuiltin(); status != 0) {
      result.error = "the built-in timing constants did not load (" + status_text(status) + ")";
      return result;
    }
  } else {
    constants.source = *file;
    const auto text = read_whole_file(*file, result.error);
    if (!text) return result;
    constants.metadata = parse_metadata(*text);
    if (const int32_t status = ReadTConstFrFile(*file); status != 0) {
      cleartcon();
      // The load says only how it failed. The file and line come from the
      // checker, which reads the files in the load's order with the same
      // record reader, so its first problem that stops a load is the
      // load's failure (in the referenced file it lies in, if so).
      if (const auto failure = first_load_failure(*text, *file)) {
        result.error = failure->file + ":" + std::to_string(failure->line) + ": " + failure->message;
      } else if (status == kUnreadableRecord) {
        result.error = *file + ": a record line cannot be read";
      } else {
        result.error = *file + ": cannot load: " + status_text(status);
      }
      return result;
    }
  }
  gettimespan(constants.records, constants.firstDs50UTC, constants.lastDs50UTC);
  result.constants = std::move(constants);
  return result;
}

}  // namespace vellamor::cli
