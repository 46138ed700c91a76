#include <cmath>

#include "commands.h"
#include "text_output.h"
#include "time_text.h"

namespace vellamor::cli {
namespace {

std::string days_after(double later, double earlier) {
  const double days = later - earlier;
  if (days < 1.0) return "less than a day";
  const auto whole = static_cast<int64_t>(std::floor(days));
  return std::to_string(whole) + (whole == 1 ? " day" : " days");
}

}  // namespace

std::vector<std::string> staleness_warnings(double ds50UTC, const LoadedConstants& constants) {
  std::vector<std::string> warnings;
  if (constants.records == 0) {
    warnings.push_back("no timing constants are loaded: TAI, UT1 and ET are shown equal to UTC");
    return warnings;
  }
  const std::string instant = format_day_or_instant(ds50UTC);
  if (ds50UTC < constants.firstDs50UTC) {
    warnings.push_back(instant + " lies before the first timing-constants record (" +
                       format_day_or_instant(constants.firstDs50UTC) + "); its constants are used");
  }
  const ImportMetadata& metadata = constants.metadata;
  if (metadata.leapListExpiryDs50 && ds50UTC > *metadata.leapListExpiryDs50) {
    warnings.push_back(instant + " lies after the expiry of the leap-second list (" +
                       format_day_or_instant(*metadata.leapListExpiryDs50) +
                       "): a leap second announced since would be missing from TAI-UTC");
  }
  if (const auto lastEop = constants.last_eop_ds50(); lastEop && ds50UTC > *lastEop) {
    warnings.push_back(instant + " lies " + days_after(ds50UTC, *lastEop) + " after the last EOP value (" +
                       format_day_or_instant(*lastEop) +
                       "): UT1-UTC is extrapolated with the last rate and polar motion held at its last value");
  } else if (metadata.lastObservedDs50 && metadata.lastPredictedDs50 && ds50UTC > *metadata.lastObservedDs50) {
    warnings.push_back(instant + " lies after the last observed EOP day (" +
                       format_day_or_instant(*metadata.lastObservedDs50) +
                       "): UT1-UTC and polar motion are predictions");
  }
  return warnings;
}

}  // namespace vellamor::cli
