// SPDX-License-Identifier: BSD-3-Clause
// The vellamor command: conversions of an instant between UTC, TAI, TT
// (the library's ET), UT1, TDB, TCG, TCB and GPS with the timing constants
// in force, a look at the timing constants
// (built-in or from a file), the importer for the IERS files, and the
// validator of timing-constants files.
//
//   vellamor convert TIME [--from SCALE] [--to SCALE] [--tcon FILE] [--json]
//   vellamor convert --stdin [--from SCALE] [--to SCALE] [--tcon FILE] [--json]
//   vellamor info [--tcon FILE]
//   vellamor import --leap-seconds FILE --eop FILE [--eop FILE ...] -o OUT
//   vellamor check FILE [--leap-seconds LIST]
//   vellamor table [--from TIME] [--to TIME] [--tcon FILE]
//
// run() is the whole command without the process around it: the caller
// hands in the arguments (without the program name), the two output
// streams and what it knows of the terminal and the clock, and gets the exit
// status: 0 done, 1 problems found in the data (check, import), 2 a mistake
// in the arguments or a file that cannot be read. Warnings (stale data) go to
// err and do not change the status; --quiet silences them.
#ifndef VELLAMOR_TOOLS_VELLAMOR_CLI_H
#define VELLAMOR_TOOLS_VELLAMOR_CLI_H

#include <functional>
#include <istream>
#include <ostream>
#include <span>
#include <string>

namespace vellamor::cli {

inline constexpr int kExitOk = 0;
inline constexpr int kExitProblems = 1;
inline constexpr int kExitUsage = 2;

struct Environment {
  std::istream* in = nullptr;     // standard input, for convert --stdin; none: not offered
  bool stderrIsTerminal = false;  // draw progress bars on err
  std::function<double()> now;    // the current instant, ds50 UTC; the system clock when empty
};

int run(std::span<const std::string> args, std::ostream& out, std::ostream& err, const Environment& env = {});

}  // namespace vellamor::cli

#endif  // VELLAMOR_TOOLS_VELLAMOR_CLI_H
