// SPDX-License-Identifier: BSD-3-Clause
// Number texts, the layout of the command's JSON documents, and the two forms
// in which texts from outside (file names, arguments, lines of files) reach
// the command's output.
#ifndef VELLAMOR_TOOLS_VELLAMOR_TEXT_OUTPUT_H
#define VELLAMOR_TOOLS_VELLAMOR_TEXT_OUTPUT_H

#include <nlohmann/json.hpp>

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

// The command's JSON documents: keys in the order they were added.
using Json = nlohmann::ordered_json;

// The value, or null when there is none.
template <typename Value>
Json or_null(const std::optional<Value>& value) {
  return value ? Json(*value) : Json(nullptr);
}

// Writes one JSON document and a line feed: indented by two blanks per level,
// or, compact, on one line with ", " and ": " between the parts (JSON
// Lines). Strings and keys are made valid UTF-8 (valid_utf8) and escaped by
// nlohmann-json, and DEL and the C1 controls are escaped as \u00XX too, so
// that no text reaches a terminal as a control; a number is written in its
// shortest form, one that is not finite as null.
void write_json(std::ostream& out, const Json& document, bool compact);

}  // namespace vellamor::cli

#endif  // VELLAMOR_TOOLS_VELLAMOR_TEXT_OUTPUT_H
