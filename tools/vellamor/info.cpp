// SPDX-License-Identifier: BSD-3-Clause
// `vellamor info` and `vellamor table`: what timing constants are in force
// and where they came from, and their records over a span of days.
#include <algorithm>
#include <cmath>

#include "commands.h"
#include "text_output.h"
#include "time_text.h"
#include "vellamor/tcon.h"

namespace vellamor::cli {
namespace {

// Prints two plain-text reports on the timing constants: a summary with provenance, and a table of
// records over a span. Both commands refuse positional arguments first, then call load_for, and
// read the records through tconsnapshot only after that load has succeeded; when it yields nothing
// they return kExitUsage without a message of their own. The summary also draws on the loaded
// object for counts, metadata and staleness warnings, while the table works from the snapshot
// alone.
std::string optional_day(const std::optional<double>& ds50) {
  return ds50 ? format_day_or_instant(*ds50) : std::string("none");
}

// The instant given as --from / --to, in UTC.
std::optional<double> instant_option(const Arguments& arguments, std::string_view name, const Context& context,
                                     std::string& error) {
  // An absent option and an unreadable one both return nullopt. Only the second sets error, so
  // callers must test error rather than the result.
  const auto text = arguments.value(name);
  if (!text) return std::nullopt;
  const ParsedTime parsed = parse_time_text(*text, context.now());
  if (!parsed.ds50) error = std::string(name) + ": " + parsed.error;
  return parsed.ds50;
}

std::string padded(std::string text, std::size_t width) {
  // Blanks go in front, so columns align on the right. A text already at the width or beyond is
  // kept whole, shifting the rest of its row rather than losing digits.
  if (text.size() < width) text.insert(0, width - text.size(), ' ');
  return text;
}

}  // namespace

int info_command(const Arguments& arguments, Context& context) {
  if (!arguments.positional.empty())
    return context.usage("unexpected argument '" + arguments.positional[0] + "'");
  const auto constants = load_for(arguments, context);
  if (!constants) return kExitUsage;
  const ImportMetadata& metadata = constants->metadata;
  std::ostream& out = context.out;

  // The names come from the command line and the file's own lines.
  out << "timing constants    " << printable(constants->source) << "\nrecords             "
      << constants->records << '\n';
  // With no records there is no span to print, and front() and back() below need at least one
  // element.
  if (constants->records > 0) {
    out << "span                " << format_day_or_instant(constants->firstDs50UTC) << " to "
        << format_day_or_instant(constants->lastDs50UTC) << "  (ds50 " << shortest(constants->firstDs50UTC)
        << " to " << shortest(constants->lastDs50UTC) << ")\n";
    const auto records = tconsnapshot();
    int leapSeconds = 0;
    double lastLeap = 0.0;
    // Starts at 1 because each record is compared with the one before it. TAI-UTC values of 36,
    // 36, 37, 37 count as one change, dated by the third record's epoch; a single record gives
    // none, and lastLeap then goes unprinted.
    for (std::size_t i = 1; i < records.size(); ++i) {
      if (records[i].taiMinusUTC != records[i - 1].taiMinusUTC) {
        ++leapSeconds;
        lastLeap = records[i].ds50UTC;
      }
    }
    out << "TAI-UTC             " << shortest(records.front().taiMinusUTC) << " s to "
        << shortest(records.back().taiMinusUTC) << " s";
    if (leapSeconds > 0) {
      out << ", " << leapSeconds << " change" << (leapSeconds == 1 ? "" : "s") << ", the last on "
          << format_day_or_instant(lastLeap);
    }
    out << '\n';
  }
  if (metadata.present) {
    out << "leap-second list    "
        << (metadata.leapSecondsFile.empty() ? "" : printable(metadata.leapSecondsFile) + ", ") << "updated "
        << optional_day(metadata.leapListUpdatedDs50) << ", expires "
        << optional_day(metadata.leapListExpiryDs50) << '\n';
    for (const auto& source : metadata.eopSources) out << "EOP series          " << printable(source) << '\n';
    for (const auto& junction : metadata.junctions)
      out << "junction            " << printable(junction) << '\n';
    out << "last EOP day        " << optional_day(metadata.lastEopDs50) << '\n'
        << "last observed day   " << optional_day(metadata.lastObservedDs50) << '\n'
        << "last predicted day  " << optional_day(metadata.lastPredictedDs50) << '\n';
    if (!metadata.extrapolationRate.empty()) {
      out << "after the last day  UT1-UTC carried on at " << printable(metadata.extrapolationRate) << '\n';
    }
    if (metadata.extrapolatedRecords > 0) {
      out << "extrapolated        " << metadata.extrapolatedRecords
          << " record(s) after the last EOP day, for leap seconds of the list\n";
    }
  } else {
    out << "leap-second list    not recorded (the file was not written by 'vellamor import')\n"
        << "last EOP day        not recorded; taken as the last record's epoch\n";
  }
  if (constants->records > 0) {
    out << "EOP values today    " << eop_quality_text(eop_quality(context.now(), *constants)) << '\n';
  }
  // Warnings go through context.warn rather than into the report, and they leave the exit status
  // at kExitOk.
  for (const auto& warning : staleness_warnings(context.now(), *constants)) context.warn("today: " + warning);
  return kExitOk;
}

int table_command(const Arguments& arguments, Context& context) {
  if (!arguments.positional.empty())
    return context.usage("unexpected argument '" + arguments.positional[0] + "'");
  std::string error;
  const auto from = instant_option(arguments, "--from", context, error);
  if (!error.empty()) return context.usage(error);
  const auto to = instant_option(arguments, "--to", context, error);
  if (!error.empty()) return context.usage(error);
  // Equal instants pass: they select the one record in force at that moment.
  if (from && to && *to < *from) return context.usage("--to lies before --from");
  const auto constants = load_for(arguments, context);
  if (!constants) return kExitUsage;

  const auto records = tconsnapshot();
  const auto by_epoch = [](double instant, const Tconstrecord& record) { return instant < record.ds50UTC; };
  // The record in force at --from is the last one at or before it.
  auto first = records.begin();
  if (from) {
    // upper_bound finds the first record later than --from, and the step back gives the one in
    // force. With epochs 100, 101, 102 and --from 101.5 it finds 102 and steps to 101; with 99 it
    // finds the first record and stays there.
    first = std::upper_bound(records.begin(), records.end(), *from, by_epoch);
    if (first != records.begin()) --first;
  }
  // Searching from first keeps end from falling before it, so the loop below terminates. A record
  // whose epoch equals --to is still listed.
  const auto end = to ? std::upper_bound(first, records.end(), *to, by_epoch) : records.end();

  std::ostream& out = context.out;
  out << "epoch (UTC)        ds50  TAI-UTC     UT1-UTC      rate    polar X    polar Y\n"
      << "                               s           s  ms/day     arcsec     arcsec\n";
  for (auto record = first; record != end; ++record) {
    std::string epoch = format_day_or_instant(record->ds50UTC);
    // The max keeps resize from cutting an epoch that carries a time of day; a bare date of 10
    // characters gains three blanks.
    epoch.resize(std::max<std::size_t>(epoch.size(), 13), ' ');
    // The UT1 rate is multiplied by 1000 to suit the ms/day column.
    out << epoch << padded(shortest(record->ds50UTC), 10) << padded(shortest(record->taiMinusUTC), 9)
        << padded(fixed(record->ut1MinusUTC, 7), 12) << padded(fixed(record->ut1Rate * 1000.0, 4), 8)
        << padded(fixed(record->polarX, 6), 11) << padded(fixed(record->polarY, 6), 11) << '\n';
  }
  // Reached when there are no records or when --to lies before the first one.
  if (first == end) out << "(no record in force in that span)\n";
  return kExitOk;
}

}  // namespace vellamor::cli
