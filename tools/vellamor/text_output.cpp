// SPDX-License-Identifier: BSD-3-Clause
// The command's texts (text_output.h): UTF-8 made valid and terminal-safe
// for texts from outside, numbers in their shortest or fixed form, and the
// JSON writer.
#include "text_output.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>

namespace vellamor::cli {
namespace {

// The length (1 to 4) of the well-formed UTF-8 sequence text starts with,
// its code point in code; 0 when text starts with none (RFC 3629: no
// overlong forms, no surrogates, nothing beyond U+10FFFF).
std::size_t utf8_sequence(std::string_view text, char32_t& code) noexcept {
  const auto byte = [text](std::size_t i) { return static_cast<unsigned char>(text[i]); };
  const unsigned lead = byte(0);
  std::size_t length = 1;
  char32_t smallest = 0;
  if (lead < 0x80) {
    code = lead;
    return 1;
  } else if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2, code = lead & 0x1F, smallest = 0x80;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3, code = lead & 0x0F, smallest = 0x800;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4, code = lead & 0x07, smallest = 0x10000;
  } else {
    return 0;
  }
  if (text.size() < length) return 0;
  for (std::size_t i = 1; i < length; ++i) {
    if ((byte(i) & 0xC0) != 0x80) return 0;
    code = (code << 6) | (byte(i) & 0x3F);
  }
  if (code < smallest || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return 0;
  return length;
}

// C0 controls, DEL and the C1 controls, which terminals act on.
constexpr bool is_control(char32_t code) noexcept { return code < 0x20 || (code >= 0x7F && code <= 0x9F); }

// Calls each(bytes, code, wellFormed) for the UTF-8 sequences of text in
// order; a byte that begins none comes alone, with wellFormed false.
template <typename Each>
void for_each_sequence(std::string_view text, Each each) {
  while (!text.empty()) {
    char32_t code = 0;
    const std::size_t length = utf8_sequence(text, code);
    each(text.substr(0, length == 0 ? 1 : length), code, length != 0);
    text.remove_prefix(length == 0 ? 1 : length);
  }
}

}  // namespace

std::string valid_utf8(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for_each_sequence(text, [&out](std::string_view bytes, char32_t, bool wellFormed) {
    out += wellFormed ? bytes : std::string_view("\xEF\xBF\xBD");
  });
  return out;
}

std::string printable(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for_each_sequence(text, [&out](std::string_view bytes, char32_t code, bool wellFormed) {
    if (wellFormed && !is_control(code)) {
      out += bytes;
      return;
    }
    for (const char c : bytes) {
      char escaped[8];
      std::snprintf(escaped, sizeof escaped, "\\x%02X", static_cast<unsigned>(static_cast<unsigned char>(c)));
      out += escaped;
    }
  });
  return out;
}

std::string shortest(double value) {
  char buffer[32];
  const auto [end, error] = std::to_chars(buffer, buffer + sizeof buffer, value);
  if (error != std::errc{}) return "nan";
  return std::string(buffer, end);
}

std::string fixed(double value, int decimals) {
  char buffer[400];  // room for the largest double in fixed point
  const int length = std::snprintf(buffer, sizeof buffer, "%.*f", std::clamp(decimals, 0, 17), value);
  return std::string(buffer,
                     static_cast<std::size_t>(std::clamp(length, 0, static_cast<int>(sizeof buffer) - 1)));
}

namespace {

// A JSON string: nlohmann-json's escaping of the valid UTF-8 of the text,
// then DEL (7F) and the C1 controls (C2 80 to C2 9F), which JSON lets stand
// as they are, as \u00XX; backspace and form feed stay \u0008 and \u000c,
// as the command has always written them, rather than \b and \f.
void write_json_string(std::ostream& out, std::string_view text) {
  const std::string escaped = Json(valid_utf8(text)).dump(-1, ' ', false, Json::error_handler_t::replace);
  const auto write_code = [&out](unsigned code) {
    char written[8];
    std::snprintf(written, sizeof written, "\\u%04x", code);
    out << written;
  };
  for (std::size_t i = 0; i < escaped.size(); ++i) {
    const auto byte = static_cast<unsigned char>(escaped[i]);
    const auto next = i + 1 < escaped.size() ? static_cast<unsigned char>(escaped[i + 1]) : 0u;
    if (byte == '\\') {  // an escape: itself and the character it names
      if (next == 'b' || next == 'f') {
        write_code(next == 'b' ? 0x08 : 0x0C);
      } else {
        out << escaped[i] << escaped[i + 1];
      }
      ++i;
    } else if (byte == 0x7F) {
      write_code(byte);
    } else if (byte == 0xC2 && next >= 0x80 && next <= 0x9F) {
      write_code(next);
      ++i;
    } else {
      out << escaped[i];
    }
  }
}

void write_json_value(std::ostream& out, const Json& value, bool compact, std::size_t depth) {
  if (value.is_object() || value.is_array()) {
    const bool object = value.is_object();
    out << (object ? '{' : '[');
    bool first = true;
    for (auto item = value.begin(); item != value.end(); ++item) {
      if (compact) {
        if (!first) out << ", ";
      } else {
        out << (first ? "\n" : ",\n") << std::string(2 * (depth + 1), ' ');
      }
      first = false;
      if (object) {
        write_json_string(out, item.key());
        out << ": ";
      }
      write_json_value(out, *item, compact, depth + 1);
    }
    if (!first && !compact) out << '\n' << std::string(2 * depth, ' ');
    out << (object ? '}' : ']');
  } else if (value.is_string()) {
    write_json_string(out, value.get_ref<const std::string&>());
  } else if (value.is_number_float()) {
    const double number = value.get<double>();
    out << (std::isfinite(number) ? shortest(number) : "null");
  } else {
    out << value.dump();  // integers, true, false, null
  }
}

}  // namespace

void write_json(std::ostream& out, const Json& document, bool compact) {
  write_json_value(out, document, compact, 0);
  out << '\n';
}

}  // namespace vellamor::cli
