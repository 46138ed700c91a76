// SPDX-License-Identifier: BSD-3-Clause
// vellamor convert: one instant in every time scale with the constants in
// force. The constants shown are those of the record the conversion used:
// looked up by UTC (for an instant given in UTC or UT1), or by TAI for an
// instant given in a scale the library converts through TAI (TAI, TT, TDB,
// TCG, TCB, GPS), as its conversion from TAI does. That matters inside an
// inserted leap second, where the TAI instant still has the offset before the
// leap and the library's UTC (by its rule) lands in the first second after it.
#include <cmath>
#include <istream>
#include <limits>
#include <numbers>
#include <set>

#include "commands.h"
#include "common/day_numbers.h"
#include "common/input_text.h"
#include "text_output.h"
#include "time_text.h"
#include "vellamor/dtg.h"
#include "vellamor/scales.h"
#include "vellamor/tcon.h"
#include "vellamor/vellamor.h"

namespace vellamor::cli {
namespace {

// Decimals of the second in the ISO 8601 texts: microseconds, about the
// resolution of a ds50 in this century (2^-52 of 30000 days is 0.6 us).
constexpr int kIsoDecimals = 6;
// The library's calendar split is the Gregorian calendar from 1956-01-01
// (earlier instants print as that day) through 2100-12-31.
constexpr double kFirstDtgDs50 = 2192.0;
constexpr double kEndOfDtgDs50 = 55153.0;  // 2101-01-01
static_assert(tools::mjd_from_civil(1956, 1, 1) - tools::kMjdOfDs50Zero == kFirstDtgDs50);
static_assert(tools::mjd_from_civil(2101, 1, 1) - tools::kMjdOfDs50Zero == kEndOfDtgDs50);

// The scales in the order the command shows them; TT is what the C exports
// call ET (TAI + 32.184 s).
constexpr std::array<Scale, kScaleCount> kShownScales = {Scale::utc, Scale::tai, Scale::tt,  Scale::ut1,
                                                         Scale::tdb, Scale::tcg, Scale::tcb, Scale::gps};

struct Conversion {
  std::string input;
  Scale inputScale = Scale::utc;
  // ds50 by scale number; NaN where it needs timing constants and there are none.
  std::array<double, kScaleCount> ds50{};
  Tconstrecord record;       // in force at the instant; all zeros without constants
  double ut1MinusUTC = 0.0;  // s, at the instant (the record's value carried along its rate)
  double siderealFK5 = 0.0;  // rad; NaN without UT1
  // Inside an inserted leap second: the epoch of the record the leap starts
  // and the seconds into the inserted second.
  std::optional<double> leapEpochDs50;
  double secondsIntoLeap = 0.0;
  EopQuality quality;
  std::vector<std::string> warnings;

  double in(Scale scale) const { return ds50[static_cast<std::size_t>(scale)]; }

  // The ISO 8601 text of a scale's instant; for UTC inside an inserted leap
  // second 23:59:60.fff of the day before the leap, else that of the ds50.
  std::string iso(Scale scale) const {
    if (scale == Scale::utc && leapEpochDs50) {
      return format_iso_inserted_second(*leapEpochDs50, secondsIntoLeap, kIsoDecimals);
    }
    return format_iso(in(scale), kIsoDecimals, scale == Scale::utc);
  }
};

std::string dtg20(double ds50) {
  const auto text = ds50todate20(ds50);
  return std::string(text.data(), text.size());
}

std::string_view eop_values_name(EopValues values) noexcept {
  switch (values) {
    case EopValues::none: return "none";
    case EopValues::beforeRecords: return "before-records";
    case EopValues::unrecorded: return "unrecorded";
    case EopValues::observed: return "observed";
    case EopValues::predicted: return "predicted";
    case EopValues::extrapolated: return "extrapolated";
  }
  return "none";
}

std::string label(Scale scale) {
  const std::string_view name = scale_name(scale);
  return std::string(name) + std::string(5 - name.size(), ' ');
}

// One scale's line: ISO 8601, DTG20 and ds50.
void write_row(const Conversion& conversion, Scale scale, std::ostream& out) {
  const double ds50 = conversion.in(scale);
  if (std::isnan(ds50)) {
    out << label(scale) << "(no timing constants loaded)\n";
    return;
  }
  const std::string iso = conversion.iso(scale);
  out << label(scale) << iso << std::string(iso.size() < 28 ? 28 - iso.size() : 1, ' ') << dtg20(ds50)
      << "  ds50 " << shortest(ds50) << '\n';
}

// Every scale and the constants in force; only the scale asked for with --to.
void write_text(const Conversion& conversion, const LoadedConstants& constants, std::optional<Scale> only,
                std::ostream& out) {
  if (only) {
    write_row(conversion, *only, out);
    return;
  }
  for (const Scale scale : kShownScales) write_row(conversion, scale, out);
  const Tconstrecord& record = conversion.record;
  out << '\n';
  if (record.ds50UTC == 0.0) {
    out << "timing constants  none loaded\n";
  } else {
    out << "TAI-UTC           " << shortest(record.taiMinusUTC) << " s\n"
        << "UT1-UTC           " << fixed(conversion.ut1MinusUTC, 7) << " s  (record of "
        << format_day_or_instant(record.ds50UTC) << ": " << fixed(record.ut1MinusUTC, 7) << " s, rate "
        << fixed(record.ut1Rate * 1000.0, 4) << " ms/day)\n"
        << "polar motion      x " << fixed(record.polarX, 6) << " arcsec, y " << fixed(record.polarY, 6)
        << " arcsec\n"
        << "EOP values        " << eop_quality_text(conversion.quality) << '\n';
  }
  if (conversion.leapEpochDs50) {
    out << "leap second       UTC lies in the second inserted before "
        << format_day_or_instant(*conversion.leapEpochDs50)
        << "; its ds50 UTC and DTG20 are, by the library's rule, those of the first second after it ("
        << format_iso(conversion.in(Scale::utc), kIsoDecimals, true) << ")\n";
  }
  if (std::isnan(conversion.siderealFK5)) {
    out << "sidereal FK5      (no timing constants loaded)\n";
  } else {
    out << "sidereal FK5      " << fixed(conversion.siderealFK5, 10) << " rad  ("
        << fixed(conversion.siderealFK5 * 180.0 / std::numbers::pi, 6) << " deg)\n";
  }
  out << "constants from    " << printable(constants.source) << '\n';
}

Json scale_json(const Conversion& conversion, Scale scale) {
  const double ds50 = conversion.in(scale);
  Json json = Json::object();
  json["iso8601"] = std::isnan(ds50) ? Json(nullptr) : Json(conversion.iso(scale));
  json["dtg20"] = std::isnan(ds50) ? Json(nullptr) : Json(dtg20(ds50));
  json["ds50"] = ds50;
  if (scale == Scale::utc) json["insertedSecond"] = conversion.leapEpochDs50.has_value();
  return json;
}

// One object; on one line (JSON Lines) for --stdin.
void write_conversion_json(const Conversion& conversion, const LoadedConstants& constants, bool compact,
                           std::ostream& out) {
  Json json = Json::object();
  json["input"] = conversion.input;
  json["inputScale"] = scale_name(conversion.inputScale);
  for (const Scale scale : kShownScales)
    json[tools::lowercase(scale_name(scale))] = scale_json(conversion, scale);
  // "et" as before, for readers of the earlier output: the same as "tt".
  json["et"] = scale_json(conversion, Scale::tt);
  const Tconstrecord& record = conversion.record;
  Json values = Json::object();
  if (record.ds50UTC != 0.0) {
    values["recordEpoch"] = format_day_or_instant(record.ds50UTC);
    values["recordDs50UTC"] = record.ds50UTC;
    values["taiMinusUTC"] = record.taiMinusUTC;
    values["ut1MinusUTC"] = conversion.ut1MinusUTC;
    values["ut1MinusUTCAtRecord"] = record.ut1MinusUTC;
    values["ut1RateMsPerDay"] = record.ut1Rate * 1000.0;
    values["polarXArcsec"] = record.polarX;
    values["polarYArcsec"] = record.polarY;
  }
  json["constants"] = std::move(values);
  const EopQuality& quality = conversion.quality;
  Json eop = Json::object();
  eop["kind"] = eop_values_name(quality.values);
  const auto optional_day = [](const std::optional<double>& ds50) {
    return ds50 ? Json(format_day_or_instant(*ds50)) : Json(nullptr);
  };
  eop["lastObservedDay"] = optional_day(quality.lastObservedDs50);
  eop["lastEopDay"] = optional_day(quality.lastEopDs50);
  const bool afterObserved =
      quality.values == EopValues::predicted || quality.values == EopValues::extrapolated;
  eop["daysAfterLastObserved"] =
      afterObserved && quality.lastObservedDs50 ? Json(quality.daysAfterLastObserved) : Json(nullptr);
  eop["ut1ErrorSeconds"] = or_null(quality.ut1Error);
  eop["ut1Error95Seconds"] = or_null(quality.ut1Error95);
  eop["ut1ErrorAtLeast"] = quality.errorAtLeast;
  json["eopValues"] = std::move(eop);
  json["siderealFK5"] = {{"radians", conversion.siderealFK5},
                         {"degrees", conversion.siderealFK5 * 180.0 / std::numbers::pi}};
  json["source"] = constants.source;
  json["warnings"] = conversion.warnings;
  write_json(out, json, compact);
}

// Reads and converts one TIME; nothing, with the reason in error, when the
// text is no instant the command can show.
std::optional<Conversion> convert_time(std::string input, Scale inputScale,
                                       const std::optional<std::string>& fromName,
                                       const LoadedConstants& constants, const Context& context,
                                       std::string& error) {
  Conversion conversion;
  conversion.input = std::move(input);
  conversion.inputScale = inputScale;
  const ParsedTime parsed = parse_time_text(conversion.input, context.now());
  if (!parsed.ds50) {
    error = parsed.error;
    return std::nullopt;
  }
  if (parsed.utcOnly && inputScale != Scale::utc) {
    error = "\"" + conversion.input + "\" is a UTC instant (now, \"Z\" or an offset); --from " +
            fromName.value_or("") + " does not apply to it";
    return std::nullopt;
  }
  // A day's margin keeps the other scales, a minute or so away, printable.
  if (!(*parsed.ds50 >= kFirstPrintableDs50 + 1.0 && *parsed.ds50 < kEndOfPrintableDs50 - 1.0)) {
    error = "\"" + conversion.input + "\" lies outside 0001-01-02 to 9999-12-30, the instants shown";
    return std::nullopt;
  }
  for (const Scale scale : kShownScales) {
    double ds50 = std::numeric_limits<double>::quiet_NaN();
    if (convert(inputScale, scale, *parsed.ds50, ds50) != kConvertDone)
      ds50 = std::numeric_limits<double>::quiet_NaN();
    conversion.ds50[static_cast<std::size_t>(scale)] = ds50;
  }
  const double utc = conversion.in(Scale::utc);
  if (!std::isnan(utc)) {
    const bool byTai = inputScale != Scale::utc && inputScale != Scale::ut1;
    conversion.record = byTai ? gettconsttai(conversion.in(Scale::tai)) : gettconst(utc);
    if (byTai && conversion.record.ds50UTC != 0.0) {
      // A TAI instant in the inserted second converts with the offset before
      // the leap, so its UTC lands where the record of the leap is in force.
      const Tconstrecord atUtc = gettconst(utc);
      if (atUtc.taiMinusUTC > conversion.record.taiMinusUTC && atUtc.ds50UTC > conversion.record.ds50UTC) {
        // The seconds into the inserted second from TAI, which names it (the
        // library's UTC may be the leap epoch itself in its last instants).
        conversion.leapEpochDs50 = atUtc.ds50UTC;
        conversion.secondsIntoLeap =
            (conversion.in(Scale::tai)-atUtc.ds50UTC) * kSecondsPerDay - conversion.record.taiMinusUTC;
      }
    }
    if (conversion.record.ds50UTC != 0.0) {
      conversion.ut1MinusUTC =
          conversion.record.ut1MinusUTC + conversion.record.ut1Rate * (utc - conversion.record.ds50UTC);
    }
    conversion.quality = eop_quality(utc, constants);
  }
  const double ut1 = conversion.in(Scale::ut1);
  conversion.siderealFK5 = std::isnan(ut1) ? ut1 : ThetaGrnwchFK5(ut1);
  // Without timing constants: that warning alone (the instant is not used).
  conversion.warnings = staleness_warnings(utc, constants);
  if (utc < kFirstDtgDs50 || utc >= kEndOfDtgDs50) {
    conversion.warnings.push_back(
        "the DTG20 covers 1956-01-01 to 2100-12-31; outside it, it differs from the "
        "ISO 8601 text");
  }
  return conversion;
}

// A warning without its figures (instants, day counts): the same kind of
// warning for another instant gives the same kind.
std::string kind_of(std::string_view warning) {
  std::string kind;
  for (const char c : warning) {
    if (c < '0' || c > '9') kind += c;
  }
  return kind;
}

// --stdin: one TIME a line, one line out for each (the row of the --to
// scale, UTC by default, or a JSON object), written out before the next line
// is waited for. Lines that are no instant are reported on standard error
// with their number and give no line; each kind of warning is given once,
// for the first instant that meets it.
int convert_stream(Scale inputScale, const std::optional<std::string>& fromName, std::optional<Scale> toScale,
                   bool json, const LoadedConstants& constants, Context& context) {
  std::istream& in = *context.env.in;
  std::set<std::string> warned;
  bool problems = false;
  std::string line;
  for (int64_t number = 1; std::getline(in, line); ++number) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.find_first_not_of(" \t") == std::string::npos) continue;
    std::string error;
    const auto conversion = convert_time(line, inputScale, fromName, constants, context, error);
    if (!conversion) {
      context.fail("line " + std::to_string(number) + ": " + error, kExitProblems);
      problems = true;
    } else {
      for (const auto& warning : conversion->warnings) {
        if (warned.insert(kind_of(warning)).second) context.warn(warning);
      }
      if (json) {
        write_conversion_json(*conversion, constants, true, context.out);
      } else {
        write_row(*conversion, toScale.value_or(Scale::utc), context.out);
      }
    }
    // Nothing more waiting: what was converted goes out now, for a pipeline.
    if (in.rdbuf()->in_avail() <= 0) context.out.flush();
  }
  return problems ? kExitProblems : kExitOk;
}

std::optional<Scale> scale_option(const Arguments& arguments, std::string_view option, Context& context,
                                  bool& bad) {
  const auto name = arguments.value(option);
  if (!name) return std::nullopt;
  const auto scale = parse_time_scale(*name);
  if (!scale) {
    context.usage(std::string(option) + " takes utc, tai, tt (or et), ut1, tdb, tcg, tcb or gps, not '" +
                  *name + "'");
    bad = true;
  }
  return scale;
}

}  // namespace

int convert_command(const Arguments& arguments, Context& context) {
  const bool fromStdin = arguments.has("--stdin");
  if (fromStdin && !arguments.positional.empty()) return context.usage("give TIME or --stdin, not both");
  if (!fromStdin && arguments.positional.empty()) return context.usage("TIME is missing");
  if (fromStdin && context.env.in == nullptr) return context.usage("--stdin: no standard input here");
  bool bad = false;
  const auto fromScale = scale_option(arguments, "--from", context, bad);
  const auto toScale = scale_option(arguments, "--to", context, bad);
  if (bad) return kExitUsage;
  const Scale inputScale = fromScale.value_or(Scale::utc);
  const auto fromName = arguments.value("--from");

  if (fromStdin) {
    const auto constants = load_for(arguments, context);
    if (!constants) return kExitUsage;
    return convert_stream(inputScale, fromName, toScale, arguments.has("--json"), *constants, context);
  }

  std::string input;
  for (const auto& word : arguments.positional) {
    if (!input.empty()) input += ' ';
    input += word;
  }
  // The text is read before the constants are loaded, so that a mistake in
  // it is told at once.
  if (const ParsedTime parsed = parse_time_text(input, context.now()); !parsed.ds50)
    return context.usage(parsed.error);
  const auto constants = load_for(arguments, context);
  if (!constants) return kExitUsage;
  std::string error;
  const auto conversion = convert_time(input, inputScale, fromName, *constants, context, error);
  if (!conversion) return context.usage(error);
  for (const auto& warning : conversion->warnings) context.warn(warning);

  if (arguments.has("--json")) {
    write_conversion_json(*conversion, *constants, false, context.out);
  } else {
    write_text(*conversion, *constants, toScale, context.out);
  }
  return kExitOk;
}

}  // namespace vellamor::cli
