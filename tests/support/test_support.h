// SPDX-License-Identifier: BSD-3-Clause
// Helpers shared by the unit tests: a private temporary directory, a capture
// of the trace log, a child process with a deadline, and a forked process
// the test talks to.
#ifndef VELLAMOR_TESTS_TEST_SUPPORT_H
#define VELLAMOR_TESTS_TEST_SUPPORT_H

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include "orvinta/orvinta.h"

namespace vellamor_test {

// A fresh directory under the system temporary directory, removed with
// everything in it when the object goes.
class TempDir {
 public:
  TempDir() : TempDir(std::filesystem::temp_directory_path()) {}
  // A directory made in parent (the temporary directory may be a memory
  // file system; a test that needs a disk makes its own beside the build).
  explicit TempDir(const std::filesystem::path& parent) {
    std::string pattern = (parent / "vellamor-test-XXXXXX").string();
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

// The names in a directory, sorted.
inline std::vector<std::string> names_in(const std::filesystem::path& directory) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(directory)) {
    names.push_back(entry.path().filename().string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

// The lines of a text, without their line feeds.
inline std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// A scenario in a child process with a deadline, so that a hang fails the
// test instead of stopping the run. How a child process ended:
enum class Outcome { kPassed, kFailed, kHung, kCrashed };

inline const char* outcome_name(Outcome outcome) {
  switch (outcome) {
    case Outcome::kPassed: return "passed";
    case Outcome::kFailed: return "failed its check";
    case Outcome::kHung: return "hung (killed at the deadline)";
    case Outcome::kCrashed: return "crashed";
  }
  return "?";
}

// Waits for a child until the deadline; kills it if it is still running.
inline Outcome reap(pid_t child, std::chrono::milliseconds deadline, int* exitCode = nullptr) {
  const auto until = std::chrono::steady_clock::now() + deadline;
  int status = 0;
  for (;;) {
    const pid_t done = waitpid(child, &status, WNOHANG);
    if (done == child) break;
    if (std::chrono::steady_clock::now() >= until) {
      kill(child, SIGKILL);
      waitpid(child, &status, 0);
      return Outcome::kHung;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  if (!WIFEXITED(status)) return Outcome::kCrashed;
  if (exitCode != nullptr) *exitCode = WEXITSTATUS(status);
  return WEXITSTATUS(status) == 0 ? Outcome::kPassed : Outcome::kFailed;
}

// Runs scenario in a child process: it passes when it returns true before
// the deadline.
template <typename Scenario>
Outcome in_child(std::chrono::milliseconds deadline, Scenario scenario) {
  std::fflush(nullptr);
  const pid_t child = fork();
  if (child < 0) return Outcome::kCrashed;
  if (child == 0) _exit(scenario() ? 0 : 1);
  return reap(child, deadline);
}

// A writer (or any part of a test) in a process of its own, forked from the
// test. body runs in the
// child, which hands numbers to the test (report) and waits for its word
// (await); the test reads them (next_report) and gives the word (go). The
// child leaves with _exit, so that nothing of the test process runs twice.
class ForkedWriter {
 public:
  static constexpr int32_t kNoReport = -999;  // the child ended without reporting

  explicit ForkedWriter(const std::function<void(ForkedWriter&)>& body) {
    if (::pipe(toChild_) != 0 || ::pipe(toTest_) != 0) std::abort();
    pid_ = ::fork();
    if (pid_ < 0) std::abort();
    if (pid_ == 0) {
      ::close(toChild_[1]);
      ::close(toTest_[0]);
      body(*this);
      ::_exit(0);
    }
    ::close(toChild_[0]);
    ::close(toTest_[1]);
  }
  ~ForkedWriter() {
    ::close(toChild_[1]);
    ::close(toTest_[0]);
    int status = 0;
    ::waitpid(pid_, &status, 0);
  }
  ForkedWriter(const ForkedWriter&) = delete;
  ForkedWriter& operator=(const ForkedWriter&) = delete;

  void report(int32_t value) { [[maybe_unused]] const auto sent = ::write(toTest_[1], &value, sizeof value); }
  void await() {
    char word = 0;
    [[maybe_unused]] const auto got = ::read(toChild_[0], &word, 1);
  }
  int32_t next_report() {
    int32_t value = kNoReport;
    return ::read(toTest_[0], &value, sizeof value) == sizeof value ? value : kNoReport;
  }
  void go() {
    const char word = 'g';
    [[maybe_unused]] const auto sent = ::write(toChild_[1], &word, 1);
  }

 private:
  pid_t pid_ = -1;
  int toChild_[2] = {-1, -1};
  int toTest_[2] = {-1, -1};
};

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
