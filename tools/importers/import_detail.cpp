/*
 * Supplies the steps between a file on disk and checked values, plus the handling of complaints on
 * the way. read_text_file loads the content, LineSplitter walks it as views, columns cuts a field
 * out of a line, and the parse functions turn the field into a number or nullopt. Failures go to a
 * Reporter, which appends to a vector owned by the caller; its finish belongs after the last
 * error. Lines and fields point into the text they came from, so that text must outlive them.
 */
#include "importers/import_detail.h"

#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <system_error>

#include "orvinta/orvinta.h"

namespace vellamor::importers {

std::string format_diagnostic(const Diagnostic& diagnostic) {
  std::string text = diagnostic.file;
  if (diagnostic.line > 0) {
    text += ':';
    text += std::to_string(diagnostic.line);
  }
  text += diagnostic.severity == Severity::error ? ": error: " : ": warning: ";
  text += diagnostic.message;
  return text;
}

bool has_errors(std::span<const Diagnostic> diagnostics) noexcept {
  for (const auto& diagnostic : diagnostics) {
    if (diagnostic.severity == Severity::error) return true;
  }
  return false;
}

}  // namespace vellamor::importers

namespace vellamor::importers::detail {

std::string iso_date(int64_t mjd) {
  const CivilDate date = civil_from_mjd(mjd);
  char buffer[32];
  // Zero padding keeps the fixed ten-character form for years 0 to 9999: MJD 51603 gives
  // "2000-02-29".
  std::snprintf(buffer, sizeof buffer, "%04lld-%02d-%02d", static_cast<long long>(date.year), date.month,
                date.day);
  return buffer;
}

LineSplitter::LineSplitter(std::string_view text) noexcept : rest_(text) {
  for (char c : text) total_ += c == '\n' ? 1 : 0;
  // A last line without a feed still counts, so total_ equals the number next() ends on: "a\n\nb"
  // has two feeds and three lines, "a\n" has one line.
  if (!text.empty() && text.back() != '\n') ++total_;
}

// The return value alone signals the end: an empty line in the middle of the text returns true
// with an empty view, and still takes a number.
bool LineSplitter::next(std::string_view& line) noexcept {
  if (rest_.empty()) return false;
  const std::size_t feed = rest_.find('\n');
  if (feed == std::string_view::npos) {
    line = rest_;
    rest_ = {};
  } else {
    line = rest_.substr(0, feed);
    rest_.remove_prefix(feed + 1);
  }
  if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
  ++number_;
  return true;
}

void ProgressTicker::line(int64_t number) const {
  constexpr int64_t kEvery = 4096;
  if (callback_ && number % kEvery == 0) callback_(static_cast<std::size_t>(number), total_);
}

void ProgressTicker::finish() const {
  // Reported whatever the count, since a total that is no multiple of 4096 would otherwise never
  // show as complete.
  if (callback_) callback_(total_, total_);
}

std::string_view columns(std::string_view line, std::size_t first, std::size_t last) noexcept {
  // A line too short to reach the first column gives an empty field, not an error.
  if (first < 1 || first > line.size() || last < first) return {};
  // For "abcd" and columns 3 to 5, the end is cut to 4, so two characters from offset 2 remain:
  // "cd".
  return line.substr(first - 1, std::min(last, line.size()) - first + 1);
}

bool is_blank(std::string_view text) noexcept { return trim_blanks(text).empty(); }

// Strips spaces only. A tab stays in the text, so a field holding one is not blank and does not
// parse as a number.
std::string_view trim_blanks(std::string_view text) noexcept {
  const std::size_t begin = text.find_first_not_of(' ');
  if (begin == std::string_view::npos) return {};
  const std::size_t end = text.find_last_not_of(' ');
  return text.substr(begin, end - begin + 1);
}

namespace {

bool is_digit(char c) noexcept { return c >= '0' && c <= '9'; }

}  // namespace

// A blank field gives nullopt just as a malformed one does; callers that allow blanks must ask
// is_blank first.
std::optional<int64_t> parse_integer(std::string_view field) noexcept {
  std::string_view text = trim_blanks(field);
  bool negative = false;
  if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
    negative = text.front() == '-';
    text.remove_prefix(1);
  }
  if (text.empty()) return std::nullopt;
  // With the sign already removed, from_chars would still accept a second minus, as in "+-5"; this
  // loop refuses it.
  for (char c : text) {
    if (!is_digit(c)) return std::nullopt;
  }
  int64_t value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc{} || end != text.data() + text.size()) return std::nullopt;
  // The magnitude was parsed as a positive int64_t, so negating it cannot overflow. The most
  // negative int64_t is therefore refused as out of range.
  return negative ? -value : value;
}

std::optional<double> parse_decimal(std::string_view field) noexcept {
  std::string_view text = trim_blanks(field);
  std::string_view unsignedText = text;
  if (!unsignedText.empty() && (unsignedText.front() == '+' || unsignedText.front() == '-')) {
    unsignedText.remove_prefix(1);
  }
  std::size_t digits = 0, points = 0;
  for (char c : unsignedText) {
    if (is_digit(c)) {
      ++digits;
    } else if (c == '.') {
      ++points;
    } else {
      return std::nullopt;
    }
  }
  // "5." and "-.5" pass, while "." and "1.2.3" are refused.
  if (digits == 0 || points > 1) return std::nullopt;
  // from_chars takes no leading plus sign.
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  double value = 0.0;
  const auto [end, error] =
      std::from_chars(text.data(), text.data() + text.size(), value, std::chars_format::fixed);
  if (error != std::errc{} || end != text.data() + text.size()) return std::nullopt;
  return value;
}

std::string quoted(std::string_view text) {
  constexpr std::size_t kShown = 40;
  std::string result = "\"";
  for (std::size_t i = 0; i < text.size() && i < kShown; ++i) {
    // Plain char may be signed; without the cast, bytes from 0x80 up could be negative and print
    // as more than two hex digits.
    const auto byte = static_cast<unsigned char>(text[i]);
    if (byte >= 0x20 && byte < 0x7F && byte != '"' && byte != '\\') {
      result += static_cast<char>(byte);
    } else {
      char escaped[8];
      std::snprintf(escaped, sizeof escaped, "\\x%02X", static_cast<unsigned>(byte));
      result += escaped;
    }
  }
  // The limit counts input bytes, so escapes can make the result longer than 40 characters.
  if (text.size() > kShown) result += "...";
  result += '"';
  return result;
}

void Reporter::error(int64_t line, std::string message) {
  // Counted even when not stored: failed() and the total in finish() depend on the full number.
  ++errors_;
  if (errors_ <= kMaxErrorsPerFile) out_.push_back({Severity::error, file_, line, std::move(message)});
}

void Reporter::warning(int64_t line, std::string message) {
  out_.push_back({Severity::warning, file_, line, std::move(message)});
}

void Reporter::finish() {
  if (errors_ > kMaxErrorsPerFile) {
    // Pushed directly, as error() would count it and then drop it. Three errors over the limit
    // give "3 further errors not listed". A second call would add the entry again.
    out_.push_back({Severity::error, file_, 0,
                    std::to_string(errors_ - kMaxErrorsPerFile) + " further errors not listed"});
  }
}

namespace {

// Far beyond any EOP series (the daily file since 1962 is a few MB) or
// timing-constants file; a larger file is not one of ours and is not read
// into memory.
constexpr std::size_t kLargestFile = std::size_t{256} << 20;
// The base library's channel for these reads; the library's own loads and
// saves use 3, 47, 48 and 8. One read at a time holds it.
constexpr int32_t kInputChannel = 90;

std::string open_failure(const std::string& name, int32_t status) {
  const int error = status - orvinta::kFileStatusBase;
  if (error == EINVAL) {
    // The channel opens regular files only, so that a FIFO without a writer
    // cannot hang the read and a device cannot feed it without end.
    std::error_code ignored;
    // The error_code overload does not throw on a failed lookup; it returns false and the more
    // general message follows.
    if (std::filesystem::is_directory(name, ignored)) return "cannot read: it is a directory";
    return "cannot read: it is not a regular file (a FIFO, device or socket)";
  }
  return std::string("cannot open: ") + std::strerror(error);
}

std::string read_failure(int32_t status) {
  const int error = status - orvinta::kFileStatusBase;
  if (error == EFBIG) {
    return "cannot read: it holds more than " + std::to_string(kLargestFile >> 20) +
           " MiB, too much for this file type";
  }
  return std::string("cannot read: ") + std::strerror(error);
}

}  // namespace

std::optional<std::string> read_text_file(const std::filesystem::path& file, Reporter& reporter) {
  // Static, so that all calls share one lock for the one channel number.
  static std::mutex channelInUse;
  const std::string name = file.string();
  if (!name.empty() && name.back() == ' ') {
    // The channels drop trailing blanks of a name, as the library's file
    // names are fixed-length text: "a " would read "a".
    reporter.error(0, "cannot open: the name ends in a blank");
    return std::nullopt;
  }
  std::lock_guard lock(channelInUse);
  if (const int32_t status = orvinta::fileopen(kInputChannel, name, orvinta::kModeRead, 1); status != 0) {
    reporter.error(0, open_failure(name, status));
    return std::nullopt;
  }
  std::string content;
  const int32_t status = orvinta::filereadall(kInputChannel, content, kLargestFile);
  // Closed before the status is examined, so a failed read gives up the channel too, and still
  // under the lock, before another thread can open it.
  orvinta::fileclose(kInputChannel);
  if (status != 0) {
    reporter.error(0, read_failure(status));
    return std::nullopt;
  }
  return content;
}

}  // namespace vellamor::importers::detail
