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

// What makes the constants at an instant (ds50 UTC) doubtful: no records,
// an instant before the first record, after the leap-second list's expiry,
// after the last EOP value, or on predicted EOP values.
std::vector<std::string> staleness_warnings(double ds50UTC, const LoadedConstants& constants);

}  // namespace vellamor::cli

#endif  // VELLAMOR_TOOLS_VELLAMOR_COMMANDS_H
