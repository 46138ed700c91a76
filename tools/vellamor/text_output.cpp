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
  return std::string(buffer, static_cast<std::size_t>(std::clamp(length, 0, static_cast<int>(sizeof buffer) - 1)));
}

JsonWriter::~JsonWriter() {
  if (firstInLevel_.empty()) out_ << '\n';
}

void JsonWriter::start_value(std::string_view key) {
  if (!firstInLevel_.empty()) {
    if (compact_) {
      if (!firstInLevel_.back()) out_ << ", ";
    } else {
      out_ << (firstInLevel_.back() ? "\n" : ",\n");
      out_ << std::string(2 * firstInLevel_.size(), ' ');
    }
    firstInLevel_.back() = false;
  }
  if (!key.empty()) {
    write_string(key);
    out_ << ": ";
  }
}

void JsonWriter::write_string(std::string_view text) {
  out_ << '"';
  // valid_utf8 has replaced every byte that begins no sequence.
  for_each_sequence(valid_utf8(text), [this](std::string_view bytes, char32_t code, bool) {
    switch (code) {
      case '"': out_ << "\\\""; break;
      case '\\': out_ << "\\\\"; break;
      case '\n': out_ << "\\n"; break;
      case '\t': out_ << "\\t"; break;
      case '\r': out_ << "\\r"; break;
      default:
        if (is_control(code)) {
          char escaped[8];
          std::snprintf(escaped, sizeof escaped, "\\u%04x", static_cast<unsigned>(code));
          out_ << escaped;
        } else {
          out_ << bytes;
        }
    }
  });
  out_ << '"';
}

void JsonWriter::begin_object(std::string_view key) {
  start_value(key);
  out_ << '{';
  firstInLevel_.push_back(true);
}

void JsonWriter::begin_array(std::string_view key) {
  start_value(key);
  out_ << '[';
  firstInLevel_.push_back(true);
}

void JsonWriter::end_object() {
  const bool empty = firstInLevel_.back();
  firstInLevel_.pop_back();
  if (!empty && !compact_) out_ << '\n' << std::string(2 * firstInLevel_.size(), ' ');
  out_ << '}';
}

void JsonWriter::end_array() {
  const bool empty = firstInLevel_.back();
  firstInLevel_.pop_back();
  if (!empty && !compact_) out_ << '\n' << std::string(2 * firstInLevel_.size(), ' ');
  out_ << ']';
}

void JsonWriter::field(std::string_view key, std::string_view text) {
  start_value(key);
  write_string(text);
}

void JsonWriter::field(std::string_view key, double number) {
  start_value(key);
  if (std::isfinite(number)) {
    out_ << shortest(number);
  } else {
    out_ << "null";
  }
}

void JsonWriter::field(std::string_view key, int64_t number) {
  start_value(key);
  out_ << number;
}

void JsonWriter::field(std::string_view key, std::nullptr_t) {
  start_value(key);
  out_ << "null";
}

void JsonWriter::field(std::string_view key, const std::optional<std::string>& text) {
  if (text) {
    field(key, std::string_view(*text));
  } else {
    field(key, nullptr);
  }
}

void JsonWriter::field(std::string_view key, const std::optional<double>& number) {
  if (number) {
    field(key, *number);
  } else {
    field(key, nullptr);
  }
}

void JsonWriter::flag(std::string_view key, bool value) {
  start_value(key);
  out_ << (value ? "true" : "false");
}

void JsonWriter::element(std::string_view text) { field({}, text); }

}  // namespace vellamor::cli
