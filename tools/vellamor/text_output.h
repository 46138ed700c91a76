// Number texts, a small JSON writer, and the two forms in which texts from
// outside (file names, arguments, lines of files) reach the command's output.
#ifndef VELLAMOR_TOOLS_VELLAMOR_TEXT_OUTPUT_H
#define VELLAMOR_TOOLS_VELLAMOR_TEXT_OUTPUT_H

#include <cstdint>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

namespace vellamor::cli {

// The shortest text that reads back as the same double ("27089.5").
std::string shortest(double value);
// Fixed point with the given decimals (0..17), a minus sign kept on a
// negative value that rounds to zero.
std::string fixed(double value, int decimals);

// The text as UTF-8 that a JSON reader takes: every byte that does not begin
// or continue a well-formed sequence (a stray continuation byte, a sequence
// cut short, an overlong form, a surrogate, beyond U+10FFFF) is replaced by
// U+FFFD, the replacement character.
std::string valid_utf8(std::string_view text);

// The text for a terminal: control characters (C0, DEL and C1, also in their
// UTF-8 form) and bytes that are no part of well-formed UTF-8 shown as \xHH,
// so that no file name or line can move the cursor, clear or retitle the
// terminal; other UTF-8 stays as it is.
std::string printable(std::string_view text);

// Writes one JSON value, indented by two blanks per level (or, compact, on
// one line: JSON Lines). Keys and strings are escaped (control characters,
// DEL and C1 as \u00XX) and made valid UTF-8 (valid_utf8); a number that is
// not finite is written as null.
class JsonWriter {
 public:
  explicit JsonWriter(std::ostream& out, bool compact = false) : out_(out), compact_(compact) {}
  ~JsonWriter();

  void begin_object(std::string_view key = {});
  void end_object();
  void begin_array(std::string_view key = {});
  void end_array();
  void field(std::string_view key, std::string_view text);
  void field(std::string_view key, const char* text) { field(key, std::string_view(text)); }
  void field(std::string_view key, const std::string& text) { field(key, std::string_view(text)); }
  void field(std::string_view key, double number);
  void field(std::string_view key, int64_t number);
  void field(std::string_view key, std::nullptr_t);
  // A text, or null when there is none.
  void field(std::string_view key, const std::optional<std::string>& text);
  // A number, or null when there is none.
  void field(std::string_view key, const std::optional<double>& number);
  // true or false.
  void flag(std::string_view key, bool value);
  void element(std::string_view text);  // in an array

 private:
  void start_value(std::string_view key);
  void write_string(std::string_view text);

  std::ostream& out_;
  bool compact_;
  std::vector<bool> firstInLevel_;  // one entry per open object or array
};

}  // namespace vellamor::cli

#endif  // VELLAMOR_TOOLS_VELLAMOR_TEXT_OUTPUT_H
