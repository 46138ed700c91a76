// SPDX-License-Identifier: BSD-3-Clause
// The command's entry (cli.h): the table of subcommands, the global options
// and help, and the Context through which a subcommand writes its output,
// warnings and failures with the command's exit statuses.
#include "cli.h"

#include <array>
#include <exception>
#include <string_view>

#include "commands.h"
#include "text_output.h"
#include "time_text.h"
#include "vellamor/vellamor.h"

namespace vellamor::cli {
namespace {

// Printed to err with status 2 when no command is given, and to out with status 0 when it is asked
// for. The command list in it is plain text, not built from commands(), so a new subcommand has to
// be entered in both places.
constexpr std::string_view kOverview =
    "usage: vellamor COMMAND [OPTIONS]\n"
    "\n"
    "Time scales and timing constants: UTC, TAI, TT, UT1, TDB, TCG, TCB and GPS\n"
    "with the leap seconds, UT1-UTC and polar motion in force, from the built-in\n"
    "data or a file.\n"
    "\n"
    "commands:\n"
    "  convert TIME   the instant in every time scale, with the constants in force\n"
    "  info           what the timing constants hold and how current they are\n"
    "  table          the timing-constants records, as a table\n"
    "  import         make a timing-constants file from the IERS files\n"
    "  check FILE     validate a timing-constants file line by line\n"
    "\n"
    "options of every command:\n"
    "  --quiet, -q    no warnings about stale data\n"
    "  --help, -h     the command's own help\n"
    "\n"
    "vellamor --version shows the library's version. Exit status: 0 done,\n"
    "1 problems found in the data (check, import), 2 bad arguments or a file\n"
    "that cannot be read.\n";

// The help texts and the option lists in commands() are separate: the parser works from the lists,
// and these words are only printed. A change to an option has to be made in both.
constexpr std::string_view kConvertHelp =
    "usage: vellamor convert TIME [--from SCALE] [--to SCALE] [--tcon FILE] [--json]\n"
    "       vellamor convert --stdin [--from SCALE] [--to SCALE] [--tcon FILE] [--json]\n"
    "\n"
    "Shows the instant in UTC, TAI, TT, UT1, TDB, TCG, TCB and GPS as ISO 8601\n"
    "text, DTG20 and ds50 (days since 1950 January 0.0 of each scale), the timing\n"
    "constants in force (TAI-UTC, UT1-UTC, polar motion) and the FK5 Greenwich\n"
    "sidereal angle. TT is what the library's C functions call ET (TAI + 32.184 s);\n"
    "TDB is taken at the geocentre.\n"
    "\n"
    "TIME is one of:\n"
    "  2024-03-01T12:00:00.5Z    ISO 8601: YYYY-MM-DD or YYYY-DDD, then Thh:mm:ss.fff;\n"
    "                            Z or an offset (+01:00) makes it UTC\n"
    "  \"2024/061 1200 00.500\"    any date-time group or compact date the library\n"
    "                            reads (DTG20, DTG19, DTG17, DTG15, YYDDD.ddd, ...);\n"
    "                            the words of an unquoted DTG are joined\n"
    "  now                       the system clock (UTC)\n"
    "  mjd:N  jd:N  ds50:N       a Modified Julian Date, Julian Date or ds50\n"
    "\n"
    "SCALE is utc, tai, tt (or et), ut1, tdb, tcg, tcb or gps.\n"
    "\n"
    "options:\n"
    "  --from SCALE   the time scale TIME is given in (default utc)\n"
    "  --to SCALE     show only that scale's line\n"
    "  --stdin        convert one TIME a line from standard input, writing one line\n"
    "                 for each as it comes (the --to scale's line, UTC by default,\n"
    "                 or with --json one JSON object); a line that is no TIME is\n"
    "                 reported on standard error and makes the exit status 1\n"
    "  --tcon FILE    a timing-constants file instead of the built-in data\n"
    "  --json         the result as one JSON object\n"
    "  --quiet, -q    no warnings about stale data\n"
    "\n"
    "Warnings go to standard error when the instant lies after the leap-second\n"
    "list's expiry or after the last EOP value (UT1-UTC then is extrapolated).\n"
    "The DTG20 is the library's: it shows 1956-01-01 for any earlier instant.\n";

constexpr std::string_view kInfoHelp =
    "usage: vellamor info [--tcon FILE]\n"
    "\n"
    "Shows the number of records, their span, the leap seconds they hold, the\n"
    "leap-second list's expiry and the last observed and last predicted EOP day,\n"
    "and warns when today lies beyond them.\n"
    "\n"
    "options:\n"
    "  --tcon FILE    a timing-constants file instead of the built-in data\n"
    "  --quiet, -q    no warnings about stale data\n";

constexpr std::string_view kTableHelp =
    "usage: vellamor table [--from TIME] [--to TIME] [--tcon FILE]\n"
    "\n"
    "Lists the records in force from --from (the record in force then, and every\n"
    "later one) to --to (the last record at or before it): epoch, ds50, TAI-UTC,\n"
    "UT1-UTC, its rate and polar motion. TIME takes every form of 'vellamor\n"
    "convert', in UTC.\n"
    "\n"
    "options:\n"
    "  --from TIME    first instant (default: the first record)\n"
    "  --to TIME      last instant (default: the last record)\n"
    "  --tcon FILE    a timing-constants file instead of the built-in data\n";

constexpr std::string_view kImportHelp =
    "usage: vellamor import --leap-seconds FILE --eop FILE [--eop FILE ...] -o OUT\n"
    "\n"
    "Reads the NTP leap-second list (leap-seconds.list, its hash checked) and one\n"
    "or more daily EOP series (IERS EOP 14 C04, 20 C04 or finals2000A, told apart\n"
    "by their content) and writes one timing-constants record per day from\n"
    "1972-01-01 to OUT, with TAI-UTC, UT1-UTC, its rate to the next day and polar\n"
    "motion, followed by comment lines recording the sources, the junctions, the\n"
    "list's expiry and the last observed and predicted EOP day.\n"
    "\n"
    "Each day comes from the first --eop series that holds it: give C04 first,\n"
    "then finals2000A, for observed C04 values where C04 has the day, then the\n"
    "finals2000A observations and predictions. Where one series takes over from\n"
    "another the step of UT1-UTC between them is shown; more than 2 ms is an\n"
    "error. The last day's rate, which carries UT1-UTC on beyond it, is the mean\n"
    "of its last 365 days. Every malformed line is reported as FILE:LINE: error:\n"
    "...; then nothing is written and the status is 1, as for records whose\n"
    "values the file's columns cannot hold.\n"
    "\n"
    "options:\n"
    "  --leap-seconds FILE   the leap-second list\n"
    "  --eop FILE            an EOP series; again for more, in precedence order\n"
    "  -o, --output OUT      the timing-constants file to write (replaced whole)\n"
    "  --quiet, -q           no warnings\n";

constexpr std::string_view kCheckHelp =
    "usage: vellamor check FILE [--leap-seconds LIST]\n"
    "\n"
    "Validates a timing-constants file line by line and prints every problem as\n"
    "FILE:LINE: problem: record lines that cannot be read (naming the columns),\n"
    "a record line cut short at the end, lines of no known kind (which a load\n"
    "passes over silently), TAB or CR characters inside a line, epochs out of\n"
    "order, TAI-UTC that is not whole or changes by other than one second,\n"
    "implausible values, missing days in a daily series, a day-to-day step of\n"
    "UT1-UTC above 10 ms that no leap second explains, and TAI-UTC that\n"
    "disagrees with the leap-second list. The files that TIMCON/TIMFIL lines\n"
    "name are checked too, under their own names. Beyond 1000 problems of a\n"
    "file only their number is given. Exit status 1 when there is any problem.\n"
    "\n"
    "options:\n"
    "  --leap-seconds LIST   check TAI-UTC against this NTP leap-second list\n"
    "                        (default: the leap seconds of the built-in data)\n";

// One row of the subcommand table. The views point at string literals, which live as long as the
// program, so a row needs no copy of its texts.
struct Command {
  std::string_view name;
  std::string_view help;
  // Only the subcommand's own options; run_command() adds --quiet and --help to each.
  std::vector<Option> options;
  // Gets the arguments already parsed and returns the exit status, which run() passes on
  // unchanged.
  int (*run)(const Arguments&, Context&);
};

// The table is built on the first call and the same vector is returned from then on, so the
// references run() takes into it stay valid. The flag after an option's short name is true for
// exactly the options whose help shows a value, and --eop alone sets one more, being the option
// that may be given again. Names are compared whole and are distinct, so the order of the rows
// decides nothing.
const std::vector<Command>& commands() {
  // clang-format off
  static const std::vector<Command> kCommands = {
      {"convert", kConvertHelp,
       {{"--from", "", true}, {"--to", "", true}, {"--stdin", "", false}, {"--tcon", "", true}, {"--json", "", false}},
       convert_command},
      {"info", kInfoHelp, {{"--tcon", "", true}}, info_command},
      {"table", kTableHelp, {{"--from", "", true}, {"--to", "", true}, {"--tcon", "", true}}, table_command},
      {"import", kImportHelp,
       {{"--leap-seconds", "", true}, {"--eop", "", true, true}, {"--output", "-o", true}}, import_command},
      {"check", kCheckHelp, {{"--leap-seconds", "", true}}, check_command},
  };
  // clang-format on
  return kCommands;
}

// Takes the words after the command's name. The order matters: a parse failure is reported before
// --help is looked at, and --help is answered before the subcommand runs, so asking for help loads
// no constants and needs none of the subcommand's own arguments.
int run_command(const Command& command, std::span<const std::string> args, Context& context, bool quiet) {
  // A copy, because the table's rows are const and shared; the two common options are appended to
  // it for this call only.
  std::vector<Option> options = command.options;
  options.push_back({"--quiet", "-q", false});
  options.push_back({"--help", "-h", false});
  const ParsedArguments parsed = parse_arguments(args, options);
  if (!parsed.arguments) return context.usage(parsed.error);
  if (parsed.arguments->has("--help")) {
    context.out << command.help;
    return kExitOk;
  }
  // The flag may come from either side of the command's name: run() has already taken one before
  // it and hands it in as quiet, so "vellamor -q info" and "vellamor info -q" act alike.
  context.quiet = quiet || parsed.arguments->has("--quiet");
  return command.run(*parsed.arguments, context);
}

}  // namespace

// Calling an empty std::function throws, hence the test. A caller that sets env.now fixes what the
// command takes as the current instant.
double Context::now() const { return env.now ? env.now() : system_now_ds50(); }

// Returns nothing, so a warning cannot alter the exit status by itself. This is the one output
// that quiet holds back; fail() does not look at it.
void Context::warn(std::string_view message) const {
  if (!quiet) err << "vellamor " << command << ": warning: " << printable(message) << '\n';
}

// The command is empty until run() has matched a name, so an early failure reads "vellamor: ..."
// and a later one "vellamor info: ...". Handing the status back lets a caller report and leave in
// one statement.
int Context::fail(std::string_view message, int status) const {
  err << "vellamor";
  if (!command.empty()) err << ' ' << command;
  err << ": " << printable(message) << '\n';
  return status;
}

// The status from fail() is dropped because this returns kExitUsage in every case. With no command
// set the pointer reads "Try 'vellamor --help'.", with info set "Try 'vellamor info --help'.".
int Context::usage(std::string_view message) const {
  fail(message);
  err << "Try 'vellamor" << (command.empty() ? "" : " ") << command << " --help'.\n";
  return kExitUsage;
}

// The result only describes the constants; the records themselves go into the library's own table,
// which each call loads anew. On none the message has already been written, so the caller has only
// a status to return.
std::optional<LoadedConstants> load_for(const Arguments& arguments, const Context& context) {
  LoadResult loaded = load_constants(arguments.value("--tcon"));
  if (!loaded.constants) {
    context.fail(loaded.error);
    return std::nullopt;
  }
  // The move is spelled out because constants is a member of a local, which a plain return would
  // copy.
  return std::move(loaded.constants);
}

// Takes leading --quiet options, then the words that are no subcommand (help, --version), and then
// looks the name up in the table. Whatever derives from std::exception ends as a message and
// status 2 and does not reach the caller.
int run(std::span<const std::string> args, std::ostream& out, std::ostream& err, const Environment& env) {
  // Stands outside the try block so that the handlers can use it; once the command's name is set,
  // their messages carry it too. It holds references to the streams and to env, so it must not
  // outlive this call.
  Context context{out, err, env, {}};
  try {
    // --quiet may stand before the command as well.
    bool quiet = false;
    // Only the view is moved forward; the caller's strings stay as they are. The flag may be
    // repeated, and "vellamor -q" alone leaves args empty for the next test.
    while (!args.empty() && (args.front() == "--quiet" || args.front() == "-q")) {
      quiet = true;
      args = args.subspan(1);
    }
    if (args.empty()) {
      err << kOverview;
      return kExitUsage;
    }
    const std::string_view first = args.front();
    if (first == "--help" || first == "-h" || first == "help") {
      // "help convert" prints the same text as "convert --help". Only the word straight after help
      // is looked at; after --help or -h further words are ignored and the overview is shown.
      if (first == "help" && args.size() > 1) {
        for (const auto& command : commands()) {
          if (command.name == args[1]) {
            out << command.help;
            return kExitOk;
          }
        }
        // The context's command is still empty here, so the hint points to the overview and not to
        // the help of a command that does not exist.
        return context.usage("no command '" + args[1] + "'");
      }
      out << kOverview;
      return kExitOk;
    }
    if (first == "--version") {
      // The braces set all 129 characters to zero, so the text below ends at the first one the
      // call leaves untouched.
      std::array<char, 129> info{};
      VellamorGetInfo(info.data());
      std::string_view text(info.data());
      // Cuts the trailing blanks. For a text that is empty or all blanks find_last_not_of gives
      // npos, and npos + 1 wraps to 0, which leaves an empty text.
      text = text.substr(0, text.find_last_not_of(' ') + 1);
      out << text << '\n';
      return kExitOk;
    }
    for (const auto& command : commands()) {
      if (command.name != first) continue;
      // Set before the subcommand starts, as warn(), fail() and usage() put it in front of their
      // messages.
      context.command = command.name;
      return run_command(command, args.subspan(1), context, quiet);
    }
    // Reached when no row matched. A word with a leading dash is reported as an option: "--json"
    // gives "unknown option '--json'", while "foo" gives "no command 'foo'".
    return context.usage(first.starts_with("-") ? "unknown option '" + std::string(first) + "'"
                                                : "no command '" + std::string(first) + "'");
  } catch (const std::bad_alloc&) {
    // This handler has to come first: bad_alloc derives from std::exception, so the next one would
    // otherwise take it and print what() instead of this text.
    return context.fail("out of memory", kExitUsage);
  } catch (const std::exception& error) {
    return context.fail(error.what(), kExitUsage);
  }
}

}  // namespace vellamor::cli
