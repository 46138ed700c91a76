// SPDX-License-Identifier: BSD-3-Clause
// The timing constants a subcommand works on: the built-in data or a file
// the user names, loaded into the library's shared table, with what the
// importer recorded about their sources.
//
// The importer appends comment lines "* import.KEY: VALUE" after the records
// of the file it writes; the reader passes comment lines over, and the
// command (and the Python binding, vellamor/provenance.py) reads them back.
// Dates are ISO 8601 (UTC), "none" when there is no such day:
//   * import.leap-seconds-file: leap-seconds.list
//   * import.leap-seconds-updated: 2026-07-06T07:44:57Z
//   * import.leap-seconds-expire: 2027-06-28
//   * import.eop-source: eopc04_IAU2000.62-now (EOP 14 C04, 1962-01-01 to 2022-11-29), used 1972-01-01 to
//   2022-11-29
//   * import.eop-source: finals2000A.data (finals2000A, ...), used 2022-11-30 to 2027-05-29
//   * import.eop-junction: 2022-11-30 eopc04_IAU2000.62-now to finals2000A.data, UT1-UTC step -0.017 ms
//   * import.last-eop-day: 2027-05-29
//   * import.last-observed-eop-day: 2026-05-21
//   * import.last-predicted-eop-day: 2027-05-29
//   * import.extrapolated-records: 0
//   * import.extrapolation-rate: 0.0123 ms/day, the mean of the last 365 days
//   * import.ut1-prediction-error: 2026-05-22 0.0001080      (one line per sample: day, s)
//   * import.ut1-extrapolation-error: 365 0.0588 0.1749      (days after the last observed day, median s, 95 %
//   s)
// A source or junction line is kept as text, for people; the error lines are
// the side tables of the error estimates (see commands.h). Files written
// before several sources could be combined hold "eop-file" and "eop-format"
// instead of "eop-source"; they read as one source.
#ifndef VELLAMOR_TOOLS_VELLAMOR_CONSTANTS_H
#define VELLAMOR_TOOLS_VELLAMOR_CONSTANTS_H

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "importers/iers_import.h"

namespace vellamor::cli {

inline constexpr std::string_view kMetadataPrefix = "* import.";

// The error of UT1-UTC the finals2000A series gives on a predicted day.
struct PredictionErrorSample {
  double ds50 = 0.0;
  double ut1Error = 0.0;  // s
};

struct ImportMetadata {
  bool present = false;  // at least one "* import." line was found
  std::string leapSecondsFile;
  std::vector<std::string> eopSources;  // as recorded, one per series
  std::vector<std::string> junctions;   // as recorded
  std::optional<double> leapListUpdatedDs50;
  std::optional<double> leapListExpiryDs50;
  std::optional<double> lastEopDs50;
  std::optional<double> lastObservedDs50;
  std::optional<double> lastPredictedDs50;
  int64_t extrapolatedRecords = 0;
  std::string extrapolationRate;                                   // as recorded; empty when not
  std::vector<PredictionErrorSample> predictionErrors;             // ascending days
  std::vector<importers::ExtrapolationError> extrapolationErrors;  // ascending days
};

// What import_timing_constants found. The sources are recorded by file name
// (no directories); the error of predictions is sampled (see the .cpp), the
// error of extrapolation is the back-test's, importers::kExtrapolationErrors.
ImportMetadata metadata_of_import(const importers::TimingConstantsImport& imported,
                                  std::string leapSecondsFile);
// The "* import." lines, each ending in a line feed.
std::string format_metadata(const ImportMetadata& metadata);
// The "* import." lines of a file's text; unknown keys and values that do
// not read are passed over.
ImportMetadata parse_metadata(std::string_view text);

// The metadata of the built-in data, as the library holds it (vellamor::builtinmetadata).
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
