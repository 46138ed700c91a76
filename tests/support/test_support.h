// Helpers shared by the unit tests: a private temporary directory and a
// capture of the trace log.
#ifndef VELLAMOR_TESTS_TEST_SUPPORT_H
#define VELLAMOR_TESTS_TEST_SUPPORT_H

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "orvinta/orvinta.h"

namespace vellamor_test {

// A fresh directory under the system temporary directory, removed with
// everything in it when the object goes.
class TempDir {
 public:
  TempDir() {
    std::string pattern = (std::filesystem::temp_directory_path() / "vellamor-test-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) std::abort();
    path_ = pattern;
  }
  ~TempDir() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::filesystem::path& path() const { return path_; }
  std::string file(const std::string& name) const { return (path_ / name).string(); }

  // Writes content (bytes as given) to name and returns the full path.
  std::string write(const std::string& name, const std::string& content) const {
    std::string full = file(name);
    std::ofstream out(full, std::ios::binary);
    out << content;
    return full;
  }

 private:
  std::filesystem::path path_;
};

inline std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// The lines of a text, without their line feeds.
inline std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

struct LogLine {
  std::string level;  // "INFO" or "ERROR"
  std::string text;   // the message as written (escaped form)
};

// Opens a trace log in a private directory for the life of the object and
// reads back what was logged. Lines are "<timestamp> <LEVEL> <text>".
class TraceLogCapture {
 public:
  TraceLogCapture() : path_(dir_.file("trace.log")) {
    if (OrvintaLogOpen(path_.c_str()) != 0) std::abort();
  }
  ~TraceLogCapture() { OrvintaLogClose(); }
  TraceLogCapture(const TraceLogCapture&) = delete;
  TraceLogCapture& operator=(const TraceLogCapture&) = delete;

  std::vector<LogLine> lines() const {
    std::vector<LogLine> result;
    std::istringstream in(read_file(path_));
    std::string line;
    while (std::getline(in, line)) {
      auto first = line.find(' ');
      auto second = first == std::string::npos ? first : line.find(' ', first + 1);
      if (second == std::string::npos) continue;
      result.push_back({line.substr(first + 1, second - first - 1), line.substr(second + 1)});
    }
    return result;
  }

  // The message texts only, in order.
  std::vector<std::string> texts() const {
    std::vector<std::string> result;
    for (const auto& line : lines()) result.push_back(line.text);
    return result;
  }

  const std::string& path() const { return path_; }

 private:
  TempDir dir_;
  std::string path_;
};

}  // namespace vellamor_test

#endif  // VELLAMOR_TESTS_TEST_SUPPORT_H
