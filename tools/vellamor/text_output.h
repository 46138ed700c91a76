// Number texts and a small JSON writer for the command's output.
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

// Writes one JSON value, indented by two blanks per level (or, compact, on
// one line: JSON Lines). Keys and strings are escaped; a number that is not
// finite is written as null.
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
