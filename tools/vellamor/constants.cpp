// SPDX-License-Identifier: BSD-3-Clause
// The timing constants of a subcommand (constants.h): loading the built-in
// data or a file into the library's table, and the import notes ("* import.
// KEY: VALUE" comment lines) written after an import's records and read
// back from a file or from the built-in data.
#include "constants.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <iterator>
#include <span>
#include <vector>

#include "check.h"
#include "common/day_numbers.h"
#include "common/input_text.h"
#include "common/text_file.h"
#include "orvinta/orvinta.h"
#include "text_output.h"
#include "time_text.h"
#include "vellamor/tcon.h"
#include "vellamor/tconfiles.h"

namespace vellamor::cli {
namespace {

// The counterpart of read_metadata_date(): an absent date is written as the word "none" and not
// left out, and a ds50 that is no whole day keeps its time of day.
std::string metadata_date(const std::optional<double>& ds50) {
  if (!ds50) return "none";
  return *ds50 == std::floor(*ds50) ? format_iso_date(*ds50) : format_iso(*ds50, 0, true);
}

// "none" gives the same empty value as a line that is missing altogether, so readers of the
// metadata have one case to handle.
std::optional<double> read_metadata_date(std::string_view value) {
  if (value == "none") return std::nullopt;
  return parse_time_text(value, 0.0).ds50;
}

// Statuses from kFileStatusBase on carry a system error number added to that base: base + 2 gives
// the text of errno 2. Smaller ones are shown as bare numbers.
std::string status_text(int32_t status) {
  if (status >= orvinta::kFileStatusBase) return std::strerror(status - orvinta::kFileStatusBase);
  return "status " + std::to_string(status);
}

// The days after the last observed one at which the error of a prediction
// is recorded: closely at first, where it grows fastest, then monthly, and
// the last predicted day. Between samples it is taken as linear.
bool is_prediction_sample(int64_t daysAhead) noexcept {
  // With the multiples of 30 the samples run 1, 2, 3, 5, 7, 10, 14, 21, 30, 60, 90 and so on, so
  // day 217 is not recorded and lies between the samples 210 and 240. Day 0 would pass the
  // remainder test too, but the caller counts from 1.
  constexpr int64_t kEarlySamples[] = {1, 2, 3, 5, 7, 10, 14, 21};
  return std::find(std::begin(kEarlySamples), std::end(kEarlySamples), daysAhead) != std::end(kEarlySamples) ||
         daysAhead % 30 == 0;
}

// Gives the file, its format and the span it covers, then the span of the days taken from it.
std::string source_text(const importers::SeriesUse& source) {
  std::string text = source.file + " (" + std::string(importers::eop_format_name(source.format)) + ", " +
                     tools::iso_date(source.firstMjd) + " to " + tools::iso_date(source.lastMjd) + ")";
  // An empty firstTakenMjd means that no day came from this series. Past this line lastTakenMjd is
  // read without a test, so the two must be set together.
  if (!source.firstTakenMjd) return text + ", not used";
  return text + ", used " + tools::iso_date(*source.firstTakenMjd) + " to " +
         tools::iso_date(*source.lastTakenMjd);
}

// fromSeries and toSeries are indices into sources, so the junction and the sources must come from
// the same import. The step is held in seconds and shown in milliseconds.
std::string junction_text(const importers::SeriesJunction& junction,
                          std::span<const importers::SeriesUse> sources) {
  const std::string step = fixed(junction.ut1Step * 1000.0, 3);
  // The sign is judged by the number and by its text: a step of -0.0 passes the >= 0.0 test yet
  // may print with a minus, and without the second test it would come out as "+-0.000".
  const char* sign = junction.ut1Step >= 0.0 && step.front() != '-' ? "+" : "";
  return tools::iso_date(junction.firstMjd) + " " + sources[junction.fromSeries].file + " to " +
         sources[junction.toSeries].file + ", UT1-UTC step " + sign + step + " ms" +
         (junction.measuredOnOneDay ? "" : " (against the last rate)");
}

// The rate is held in seconds per day: 0.0002 is shown as 0.2 ms/day. A day count of 0 marks an
// import with a single day, which has no change to take a mean of.
std::string rate_text(const importers::TimingConstantsImport& imported) {
  const std::string rate = fixed(imported.extrapolationRate * 1000.0, 4) + " ms/day";
  if (imported.extrapolationRateDays == 0) return rate + " (a single day: no change to take)";
  return rate + ", the mean of the last " + std::to_string(imported.extrapolationRateDays) + " days";
}

}  // namespace

// Sources, junctions and the rate are turned into their final text here, and format_metadata()
// only writes them out; dates and errors stay numbers until then.
ImportMetadata metadata_of_import(const importers::TimingConstantsImport& imported,
                                  std::string leapSecondsFile) {
  ImportMetadata metadata;
  metadata.present = true;
  metadata.leapSecondsFile = std::move(leapSecondsFile);
  for (const auto& source : imported.sources) metadata.eopSources.push_back(source_text(source));
  for (const auto& junction : imported.junctions)
    metadata.junctions.push_back(junction_text(junction, imported.sources));
  metadata.leapListUpdatedDs50 = imported.leapListUpdatedDs50;
  metadata.leapListExpiryDs50 = imported.leapListExpiryDs50;
  metadata.lastEopDs50 = imported.lastEopDs50UTC;
  metadata.lastObservedDs50 = imported.lastObservedDs50;
  metadata.lastPredictedDs50 = imported.lastPredictedDs50;
  metadata.extrapolatedRecords = imported.extrapolatedRecords;
  metadata.extrapolationRate = rate_text(imported);
  const auto& predicted = imported.predictionErrors;
  for (std::size_t k = 0; k < predicted.size(); ++k) {
    // Counted from the first prediction as day 1, by date and not by position, so a gap in the
    // series does not shift it. With the first at MJD 60001, MJD 60007 is day 7 and is kept, while
    // 60008 is day 8 and is dropped unless it is the last. For an empty list the loop does not
    // run, so front() is not reached.
    const int64_t daysAhead = predicted[k].mjd - predicted.front().mjd + 1;
    if (is_prediction_sample(daysAhead) || k + 1 == predicted.size()) {
      metadata.predictionErrors.push_back({importers::ds50_from_mjd(predicted[k].mjd), predicted[k].ut1Error});
    }
  }
  // These figures come from a constant table of the importer and not from the files read, so they
  // are the same for each import.
  metadata.extrapolationErrors.assign(std::begin(importers::kExtrapolationErrors),
                                      std::end(importers::kExtrapolationErrors));
  return metadata;
}

// Collects the entries in the order they are to appear, then writes one line for each. A list
// gives one line per element under a repeated key, and its order must be kept: the parser appends
// in file order and drops error samples that do not ascend.
std::string format_metadata(const ImportMetadata& metadata) {
  std::vector<std::pair<std::string_view, std::string>> entries = {
      {"leap-seconds-file", metadata.leapSecondsFile},
      {"leap-seconds-updated", metadata_date(metadata.leapListUpdatedDs50)},
      {"leap-seconds-expire", metadata_date(metadata.leapListExpiryDs50)},
  };
  for (const auto& source : metadata.eopSources) entries.emplace_back("eop-source", source);
  for (const auto& junction : metadata.junctions) entries.emplace_back("eop-junction", junction);
  // These four are written in any case, with "none" for a date that is not known; the rate after
  // them is left out when it is empty.
  entries.insert(entries.end(), {
                                    {"last-eop-day", metadata_date(metadata.lastEopDs50)},
                                    {"last-observed-eop-day", metadata_date(metadata.lastObservedDs50)},
                                    {"last-predicted-eop-day", metadata_date(metadata.lastPredictedDs50)},
                                    {"extrapolated-records", std::to_string(metadata.extrapolatedRecords)},
                                });
  if (!metadata.extrapolationRate.empty())
    entries.emplace_back("extrapolation-rate", metadata.extrapolationRate);
  for (const auto& sample : metadata.predictionErrors) {
    // Two words, the day and the error in seconds, which is the count read_prediction_error()
    // insists on.
    entries.emplace_back("ut1-prediction-error", metadata_date(sample.ds50) + " " + fixed(sample.ut1Error, 7));
  }
  for (const auto& error : metadata.extrapolationErrors) {
    // Three words: the days, the median and the 95th percentile, in the order
    // read_extrapolation_error() takes them.
    entries.emplace_back("ut1-extrapolation-error",
                         std::to_string(error.days) + " " + fixed(error.median, 4) + " " + fixed(error.p95, 4));
  }
  std::string text;
  for (const auto& [key, value] : entries) {
    // parse_metadata() cuts at the first colon after the prefix, so a value may hold colons but a
    // key must not.
    text.append(kMetadataPrefix).append(key).append(": ").append(value).append("\n");
  }
  return text;
}

namespace {

// "WORD WORD ..." split at blanks.
std::vector<std::string_view> words_of(std::string_view text) {
  std::vector<std::string_view> words;
  // Trimming at the head of each round drops the blanks between words, so a run of them yields no
  // empty word, and it ends the loop when only blanks are left. The words are views into the
  // caller's text and are valid only as long as it is.
  while (!(text = tools::trim_blanks(text)).empty()) {
    // For the last word find() gives npos; it is brought down to the size because remove_prefix()
    // must not be asked for more than there is.
    const std::size_t end = std::min(text.find(' '), text.size());
    words.push_back(text.substr(0, end));
    text.remove_prefix(end);
  }
  return words;
}

// A line with another number of words, or with a day or error that cannot be read, is passed over
// without a message, so damaged notes do not stop a load.
void read_prediction_error(std::string_view value, ImportMetadata& metadata) {
  const auto words = words_of(value);
  if (words.size() != 2) return;
  const auto day = read_metadata_date(words[0]);
  const auto error = tools::parse_decimal(words[1]);
  // Keeps the samples strictly ascending by day, which taking the error as linear between
  // neighbours needs. Of two samples for one day the first stands.
  if (day && error && (metadata.predictionErrors.empty() || *day > metadata.predictionErrors.back().ds50)) {
    metadata.predictionErrors.push_back({*day, *error});
  }
}

// Passes over what it cannot read, as read_prediction_error() does.
void read_extrapolation_error(std::string_view value, ImportMetadata& metadata) {
  const auto words = words_of(value);
  if (words.size() != 3) return;
  const auto days = tools::parse_integer(words[0]);
  const auto median = tools::parse_decimal(words[1]);
  const auto p95 = tools::parse_decimal(words[2]);
  // The range 1 to 100000 also makes the narrowing to int32_t below lossless.
  if (!days || !median || !p95 || *days <= 0 || *days > 100000) return;
  // Horizons must ascend: after 30 and 90 a line for 60 is dropped, and so is a second one for 90.
  if (!metadata.extrapolationErrors.empty() && *days <= metadata.extrapolationErrors.back().days) return;
  metadata.extrapolationErrors.push_back({static_cast<int32_t>(*days), *median, *p95});
}

}  // namespace

// Goes through the whole text of a timing-constants file and takes only the lines that begin with
// the prefix. When a key for a single value is repeated the last line wins; the keys for lists
// append.
ImportMetadata parse_metadata(std::string_view text) {
  ImportMetadata metadata;
  tools::LineSplitter lines(text);
  std::string_view line;
  while (lines.next(line)) {
    if (!line.starts_with(kMetadataPrefix)) continue;
    line.remove_prefix(kMetadataPrefix.size());
    // The first colon ends the key, so colons inside the value, as in a time of day, stay part of
    // it.
    const std::size_t colon = line.find(':');
    if (colon == std::string_view::npos) continue;
    const std::string_view key = line.substr(0, colon);
    // An owned copy, because the metadata outlives the text it is read from: load_constants()
    // drops the file's text when it returns.
    const std::string value(tools::trim_blanks(line.substr(colon + 1)));
    // Set before the key is looked at, so a line with an unknown key also marks the metadata as
    // present.
    metadata.present = true;
    if (key == "leap-seconds-file") {
      metadata.leapSecondsFile = value;
    } else if (key == "leap-seconds-updated") {
      metadata.leapListUpdatedDs50 = read_metadata_date(value);
    } else if (key == "leap-seconds-expire") {
      metadata.leapListExpiryDs50 = read_metadata_date(value);
    } else if (key == "eop-source" || key == "eop-file") {
      // Both keys fill the same list, though format_metadata() writes only eop-source.
      metadata.eopSources.push_back(value);
    } else if (key == "eop-format" && !metadata.eopSources.empty()) {
      // Completes the entry before it: eop-file "a.txt" followed by eop-format "C04" gives "a.txt
      // (C04)". A format line with no source ahead of it matches no branch and is passed over, as
      // back() needs an element.
      metadata.eopSources.back() += " (" + value + ")";
    } else if (key == "eop-junction") {
      metadata.junctions.push_back(value);
    } else if (key == "last-eop-day") {
      metadata.lastEopDs50 = read_metadata_date(value);
    } else if (key == "last-observed-eop-day") {
      metadata.lastObservedDs50 = read_metadata_date(value);
    } else if (key == "last-predicted-eop-day") {
      metadata.lastPredictedDs50 = read_metadata_date(value);
    } else if (key == "extrapolated-records") {
      // A count that cannot be read becomes 0.
      metadata.extrapolatedRecords = tools::parse_integer(value).value_or(0);
    } else if (key == "extrapolation-rate") {
      metadata.extrapolationRate = value;
    } else if (key == "ut1-prediction-error") {
      read_prediction_error(value, metadata);
    } else if (key == "ut1-extrapolation-error") {
      read_extrapolation_error(value, metadata);
    }
  }
  return metadata;
}

ImportMetadata builtin_metadata() { return parse_metadata(builtinmetadata()); }

// The day noted by the importer goes before the epoch of the last record, even where the two
// differ. Without such a note the last record stands in for it, and with no records there is no
// day at all. It relies on the record count and span that load_constants() fills in last.
std::optional<double> LoadedConstants::last_eop_ds50() const noexcept {
  if (metadata.present && metadata.lastEopDs50) return metadata.lastEopDs50;
  if (records == 0) return std::nullopt;
  return lastDs50UTC;
}

// Writes error only on failure, with the file's name in front; after a success it holds what it
// held before.
std::optional<std::string> read_whole_file(const std::string& file, std::string& error) {
  std::string failure;
  auto text = tools::read_text_file(file, failure);
  if (!text) error = file + ": " + failure;
  return text;
}

// Loads into the library's table, which is shared by the whole process, so a later call replaces
// what an earlier result described. Exactly one of two things comes back: constants on success, or
// an error text with constants empty.
LoadResult load_constants(const std::optional<std::string>& file) {
  LoadResult result;
  LoadedConstants constants;
  // Done before either kind of load, so that records from an earlier one do not remain beside the
  // new ones.
  cleartcon();
  if (!file) {
    constants.builtin = true;
    constants.source = "built-in";
    constants.metadata = builtin_metadata();
    if (const int32_t status = ReadTConstBuiltin(); status != 0) {
      result.error = "the built-in timing constants did not load (" + status_text(status) + ")";
      return result;
    }
  } else {
    constants.source = *file;
    // The text is read here as well as by the library's own load: the import notes are parsed from
    // it, and the search for the failing line needs it. If it cannot be read, the error is already
    // set and the library is not called.
    const auto text = read_whole_file(*file, result.error);
    if (!text) return result;
    constants.metadata = parse_metadata(*text);
    if (const int32_t status = ReadTConstFrFile(*file); status != 0) {
      // A load that stopped part of the way may have left records behind; clearing them keeps a
      // failed load from looking like a short file.
      cleartcon();
      // The load says only how it failed. The file and line come from the
      // checker, which reads the files in the load's order with the same
      // record reader, so its first problem that stops a load is the
      // load's failure (in the referenced file it lies in, if so).
      if (const auto failure = first_load_failure(*text, *file)) {
        result.error = failure->file + ":" + std::to_string(failure->line) + ": " + failure->message;
      } else if (status == kUnreadableRecord) {
        result.error = *file + ": a record line cannot be read";
      } else {
        // Reached when the checker finds nothing that stops a load and the status is not the one
        // for an unreadable record, so the status is all there is to report.
        result.error = *file + ": cannot load: " + status_text(status);
      }
      return result;
    }
  }
  // Asked of the table after the load, so the count and span include records that came from
  // referenced files.
  gettimespan(constants.records, constants.firstDs50UTC, constants.lastDs50UTC);
  // Set only here, after the last step that can fail, which is why callers may take its presence
  // as the sign of success.
  result.constants = std::move(constants);
  return result;
}

}  // namespace vellamor::cli
