// SPDX-License-Identifier: BSD-3-Clause
// The subcommands of the vellamor command and what they share.
#ifndef VELLAMOR_TOOLS_VELLAMOR_COMMANDS_H
#define VELLAMOR_TOOLS_VELLAMOR_COMMANDS_H

#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "arguments.h"
#include "cli.h"
#include "constants.h"

namespace vellamor::cli {

struct Context {
  std::ostream& out;
  std::ostream& err;
  const Environment& env;
  std::string_view command;  // "convert", ...
  bool quiet = false;

  double now() const;
  // "vellamor convert: warning: ..." unless quiet.
  void warn(std::string_view message) const;
  // "vellamor convert: message"; returns the exit status given.
  int fail(std::string_view message, int status = kExitUsage) const;
  // fail() followed by the pointer to --help.
  int usage(std::string_view message) const;
};

int convert_command(const Arguments& arguments, Context& context);
int info_command(const Arguments& arguments, Context& context);
int table_command(const Arguments& arguments, Context& context);
int import_command(const Arguments& arguments, Context& context);
int check_command(const Arguments& arguments, Context& context);

// Loads --tcon FILE or the built-in data; none after reporting the failure.
std::optional<LoadedConstants> load_for(const Arguments& arguments, const Context& context);

// Where the Earth orientation values (UT1-UTC, polar motion) at an instant
// come from, as far as the importer's metadata tells:
//  - observed: on or before the last observed day;
//  - predicted: after it, up to the last predicted day; the error of UT1-UTC
//    is the series' own (the finals2000A error column), linear between the
//    recorded samples and from 0 at the last observed day;
//  - extrapolated: after the last EOP day, where the library carries UT1-UTC
//    on at the last record's rate and holds polar motion; the error is the
//    back-test's at the days since the last observed day, linear between its
//    horizons and from 0 at none; beyond its last horizon it is unknown, at
//    least the last figure (errorAtLeast).
// A file without metadata has its last record as the last EOP day and no
// error estimates.
enum class EopValues { none, beforeRecords, unrecorded, observed, predicted, extrapolated };

struct EopQuality {
  EopValues values = EopValues::none;
  std::optional<double> lastObservedDs50;
  std::optional<double> lastEopDs50;
  double daysAfterLastObserved = 0.0;  // when lastObservedDs50
  double daysAfterLastEop = 0.0;       // when extrapolated
  std::optional<double> ut1Error;      // s: the prediction's error, or the back-test's median
  std::optional<double> ut1Error95;    // s: the back-test's 95th percentile
  bool errorAtLeast = false;           // beyond the back-test: the error exceeds the figures
};

EopQuality eop_quality(double ds50UTC, const LoadedConstants& constants);
// "an IERS prediction, 217 days after the last observed day (2026-05-21);
// UT1-UTC error about 16.8 ms", for the EOP lines of convert and info: the
// days after the last observed day are the prediction's age at the instant.
std::string eop_quality_text(const EopQuality& quality);
// "16.1 ms", "0.35 s".
std::string error_text(double seconds);

// What makes the constants at an instant (ds50 UTC) doubtful: no records,
// an instant before the first record, after the leap-second list's expiry,
// after the last EOP value, or on predicted EOP values.
std::vector<std::string> staleness_warnings(double ds50UTC, const LoadedConstants& constants);

}  // namespace vellamor::cli

#endif  // VELLAMOR_TOOLS_VELLAMOR_COMMANDS_H
