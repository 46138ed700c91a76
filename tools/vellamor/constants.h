// The timing constants a subcommand works on: the built-in data or a file
// the user names, loaded into the library's shared table, with what the
// importer recorded about their sources.
//
// The importer appends comment lines "* import.KEY: VALUE" after the records
// of the file it writes; the reader passes comment lines over, and the
// command reads them back here. Dates are ISO 8601 (UTC), "none" when there
// is no such day:
//   * import.leap-seconds-file: leap-seconds.list
//   * import.leap-seconds-updated: 2026-07-06
//   * import.leap-seconds-expire: 2027-06-28
//   * import.eop-file: eopc04_IAU2000.62-now
//   * import.eop-format: EOP C04
//   * import.last-eop-day: 2022-11-29
//   * import.last-observed-eop-day: 2022-11-29
//   * import.last-predicted-eop-day: none
//   * import.extrapolated-records: 0
#ifndef VELLAMOR_TOOLS_VELLAMOR_CONSTANTS_H
#define VELLAMOR_TOOLS_VELLAMOR_CONSTANTS_H

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "importers/iers_import.h"

namespace vellamor::cli {

inline constexpr std::string_view kMetadataPrefix = "* import.";

struct ImportMetadata {
  bool present = false;  // at least one "* import." line was found
  std::string leapSecondsFile;
  std::string eopFile;
  std::string eopFormat;
  std::optional<double> leapListUpdatedDs50;
  std::optional<double> leapListExpiryDs50;
  std::optional<double> lastEopDs50;
  std::optional<double> lastObservedDs50;
  std::optional<double> lastPredictedDs50;
  int64_t extrapolatedRecords = 0;
};

// What import_timing_constants found, with the two input file names (as
// they should be recorded: file names, no directories).
ImportMetadata metadata_of_import(const importers::TimingConstantsImport& imported, std::string leapSecondsFile,
                                  std::string eopFile, importers::EopFormat format);
// The "* import." lines, each ending in a line feed.
std::string format_metadata(const ImportMetadata& metadata);
// The "* import." lines of a file's text; unknown keys and values that do
// not read are passed over.
ImportMetadata parse_metadata(std::string_view text);

// The metadata of the built-in data (generated from data/default.tcon).
ImportMetadata builtin_metadata();

struct LoadedConstants {
  bool builtin = false;
  std::string source;  // "built-in" or the file name as given
  ImportMetadata metadata;
  int32_t records = 0;
  double firstDs50UTC = 0.0;
  double lastDs50UTC = 0.0;

  // The instant after which UT1-UTC and polar motion are extrapolated: the
  // last EOP day the importer recorded, else the last record's epoch.
  std::optional<double> last_eop_ds50() const noexcept;
};

struct LoadResult {
  std::optional<LoadedConstants> constants;  // none when the load failed
  std::string error;                         // why, for the user
};

// Empties the shared table and loads the built-in data (no file) or the
// file. A file that cannot be read, or holds a record line that cannot be
// read, is a failure (the message names the line).
LoadResult load_constants(const std::optional<std::string>& file);

// The whole content of a file; none with the reason in error.
std::optional<std::string> read_whole_file(const std::string& file, std::string& error);

}  // namespace vellamor::cli

#endif  // VELLAMOR_TOOLS_VELLAMOR_CONSTANTS_H
