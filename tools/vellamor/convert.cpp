#include <cmath>
#include <numbers>

#include "commands.h"
#include "importers/import_detail.h"
#include "text_output.h"
#include "time_text.h"
#include "vellamor/dtg.h"
#include "vellamor/tcon.h"
#include "vellamor/vellamor.h"

namespace vellamor::cli {
namespace {

// ET - TAI, as the library adds it.
constexpr double kEtMinusTaiDays = 32.184 / kSecondsPerDay;
// Decimals of the second in the ISO 8601 texts: microseconds, about the
// resolution of a ds50 in this century (2^-52 of 30000 days is 0.6 us).
constexpr int kIsoDecimals = 6;
// The library's calendar split is the Gregorian calendar from 1956-01-01
// (earlier instants print as that day) through 2100-12-31.
constexpr double kFirstDtgDs50 = 2192.0;
constexpr double kEndOfDtgDs50 = 55153.0;  // 2101-01-01
static_assert(importers::detail::mjd_from_civil(1956, 1, 1) - importers::kMjdOfDs50Zero == kFirstDtgDs50);
static_assert(importers::detail::mjd_from_civil(2101, 1, 1) - importers::kMjdOfDs50Zero == kEndOfDtgDs50);

// The instant in the four scales, from a ds50 in the given scale. UT1 has
// no inverse in the library: UTC is found by iterating UT1 = UTC + (UT1-UTC),
// which converges in a step or two as UT1-UTC changes by milliseconds a day.
Ds50timetypes all_scales(double ds50, TimeScale scale) {
  switch (scale) {
    case TimeScale::utc: return utc2types(ds50);
    case TimeScale::tai: return tai2types(ds50);
    case TimeScale::et: return tai2types(ds50 - kEtMinusTaiDays);
    case TimeScale::ut1: {
      double utc = ds50;
      Ds50timetypes types = utc2types(utc);
      for (int step = 0; step < 8 && types.ds50UT1 != ds50; ++step) {
        utc -= types.ds50UT1 - ds50;
        types = utc2types(utc);
      }
      return types;
    }
  }
  return utc2types(ds50);
}

struct ScaleRow {
  TimeScale scale;
  double ds50;
};

struct Conversion {
  std::string input;
  TimeScale inputScale = TimeScale::utc;
  Ds50timetypes types;
  Tconstrecord record;  // in force at the instant; all zeros without constants
  double ut1MinusUTC = 0.0;  // s, at the instant (the record's value carried along its rate)
  double siderealFK5 = 0.0;  // rad
  std::vector<std::string> warnings;

  std::array<ScaleRow, 4> rows() const {
    return {{{TimeScale::utc, types.ds50UTC}, {TimeScale::tai, types.ds50TAI},
             {TimeScale::ut1, types.ds50UT1}, {TimeScale::et, types.ds50ET}}};
  }
};

std::string dtg20(double ds50) {
  const auto text = ds50todate20(ds50);
  return std::string(text.data(), text.size());
}

std::string lowercase(std::string_view text) {
  std::string lower(text);
  for (char& c : lower) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
  return lower;
}

void write_text(const Conversion& conversion, const LoadedConstants& constants, std::ostream& out) {
  for (const auto& row : conversion.rows()) {
    const std::string iso = format_iso(row.ds50, kIsoDecimals, row.scale == TimeScale::utc);
    out << scale_name(row.scale) << std::string(5 - scale_name(row.scale).size(), ' ') << iso
        << std::string(iso.size() < 28 ? 28 - iso.size() : 1, ' ') << dtg20(row.ds50) << "  ds50 "
        << shortest(row.ds50) << '\n';
  }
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
        << " arcsec\n";
  }
  out << "sidereal FK5      " << fixed(conversion.siderealFK5, 10) << " rad  ("
      << fixed(conversion.siderealFK5 * 180.0 / std::numbers::pi, 6) << " deg)\n"
      << "constants from    " << printable(constants.source) << '\n';
}

void write_json(const Conversion& conversion, const LoadedConstants& constants, std::ostream& out) {
  JsonWriter json(out);
  json.begin_object();
  json.field("input", conversion.input);
  json.field("inputScale", scale_name(conversion.inputScale));
  for (const auto& row : conversion.rows()) {
    json.begin_object(lowercase(scale_name(row.scale)));
    json.field("iso8601", format_iso(row.ds50, kIsoDecimals, row.scale == TimeScale::utc));
    json.field("dtg20", dtg20(row.ds50));
    json.field("ds50", row.ds50);
    json.end_object();
  }
  const Tconstrecord& record = conversion.record;
  json.begin_object("constants");
  if (record.ds50UTC != 0.0) {
    json.field("recordEpoch", format_day_or_instant(record.ds50UTC));
    json.field("recordDs50UTC", record.ds50UTC);
    json.field("taiMinusUTC", record.taiMinusUTC);
    json.field("ut1MinusUTC", conversion.ut1MinusUTC);
    json.field("ut1MinusUTCAtRecord", record.ut1MinusUTC);
    json.field("ut1RateMsPerDay", record.ut1Rate * 1000.0);
    json.field("polarXArcsec", record.polarX);
    json.field("polarYArcsec", record.polarY);
  }
  json.end_object();
  json.begin_object("siderealFK5");
  json.field("radians", conversion.siderealFK5);
  json.field("degrees", conversion.siderealFK5 * 180.0 / std::numbers::pi);
  json.end_object();
  json.field("source", constants.source);
  json.begin_array("warnings");
  for (const auto& warning : conversion.warnings) json.element(warning);
  json.end_array();
  json.end_object();
}

}  // namespace

int convert_command(const Arguments& arguments, Context& context) {
  if (arguments.positional.empty()) return context.usage("TIME is missing");
  Conversion conversion;
  for (const auto& word : arguments.positional) {
    if (!conversion.input.empty()) conversion.input += ' ';
    conversion.input += word;
  }
  const auto fromName = arguments.value("--from");
  if (fromName) {
    const auto scale = parse_time_scale(*fromName);
    if (!scale) return context.usage("--from takes utc, tai, ut1 or et, not '" + *fromName + "'");
    conversion.inputScale = *scale;
  }
  const ParsedTime parsed = parse_time_text(conversion.input, context.now());
  if (!parsed.ds50) return context.usage(parsed.error);
  if (parsed.utcOnly && conversion.inputScale != TimeScale::utc) {
    return context.usage("\"" + conversion.input + "\" is a UTC instant (now, \"Z\" or an offset); --from " +
                         *fromName + " does not apply to it");
  }
  // A day's margin keeps the other scales, a minute or so away, printable.
  if (!(*parsed.ds50 >= kFirstPrintableDs50 + 1.0 && *parsed.ds50 < kEndOfPrintableDs50 - 1.0)) {
    return context.usage("\"" + conversion.input + "\" lies outside 0001-01-02 to 9999-12-30, the instants shown");
  }

  const auto constants = load_for(arguments, context);
  if (!constants) return kExitUsage;
  conversion.types = all_scales(*parsed.ds50, conversion.inputScale);
  conversion.record = gettconst(conversion.types.ds50UTC);
  if (conversion.record.ds50UTC != 0.0) {
    conversion.ut1MinusUTC = conversion.record.ut1MinusUTC +
                             conversion.record.ut1Rate * (conversion.types.ds50UTC - conversion.record.ds50UTC);
  }
  conversion.siderealFK5 = ThetaGrnwchFK5(conversion.types.ds50UT1);
  conversion.warnings = staleness_warnings(conversion.types.ds50UTC, *constants);
  if (conversion.types.ds50UTC < kFirstDtgDs50 || conversion.types.ds50UTC >= kEndOfDtgDs50) {
    conversion.warnings.push_back("the DTG20 covers 1956-01-01 to 2100-12-31; outside it, it differs from the "
                                  "ISO 8601 text");
  }
  for (const auto& warning : conversion.warnings) context.warn(warning);

  if (arguments.has("--json")) {
    write_json(conversion, *constants, context.out);
  } else {
    write_text(conversion, *constants, context.out);
  }
  return kExitOk;
}

}  // namespace vellamor::cli
