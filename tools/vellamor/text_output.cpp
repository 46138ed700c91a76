#include "text_output.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>

namespace vellamor::cli {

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
  for (const char c : text) {
    switch (c) {
      case '"': out_ << "\\\""; break;
      case '\\': out_ << "\\\\"; break;
      case '\n': out_ << "\\n"; break;
      case '\t': out_ << "\\t"; break;
      case '\r': out_ << "\\r"; break;
      default:
        if (static_cast<unsigned char>(c) < 0x20) {
          char escaped[8];
          std::snprintf(escaped, sizeof escaped, "\\u%04x", static_cast<unsigned>(static_cast<unsigned char>(c)));
          out_ << escaped;
        } else {
          out_ << c;
        }
    }
  }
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
