// SPDX-License-Identifier: BSD-3-Clause
// What the tools report about their inputs: one Diagnostic per finding, each
// naming the file, the line and what was wrong, collected per file by a
// Reporter that lists at most kMaxErrorsPerFile errors and counts the rest.
//
//   std::vector<Diagnostic> found;
//   Reporter reporter("finals2000A.data", found);
//   reporter.error(12, "columns 59-68 (UT1-UTC): expected a decimal number, found \"x\"");
//   reporter.finish();
//   format_diagnostic(found.front())   // "finals2000A.data:12: error: columns 59-68 ..."
#ifndef VELLAMOR_TOOLS_COMMON_DIAGNOSTICS_H
#define VELLAMOR_TOOLS_COMMON_DIAGNOSTICS_H

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace vellamor::tools {

enum class Severity { error, warning };

struct Diagnostic {
  Severity severity = Severity::error;
  std::string file;  // the file name as the caller gave it
  int64_t line = 0;  // 1-based; 0 when it concerns the file as a whole
  std::string message;
};

// "file:12: error: message" (the line left out when it is 0).
std::string format_diagnostic(const Diagnostic& diagnostic);
bool has_errors(std::span<const Diagnostic> diagnostics) noexcept;

// At most this many errors are listed per file; one more diagnostic then
// says how many were left out.
inline constexpr std::size_t kMaxErrorsPerFile = 100;

// Collects the diagnostics of one file.
class Reporter {
 public:
  Reporter(std::string_view file, std::vector<Diagnostic>& out) : file_(file), out_(out) {}
  void error(int64_t line, std::string message);
  void warning(int64_t line, std::string message);
  bool failed() const noexcept { return errors_ > 0; }
  // Adds the count of errors left out, if any.
  void finish();

 private:
  std::string file_;
  std::vector<Diagnostic>& out_;
  std::size_t errors_ = 0;
};

}  // namespace vellamor::tools

#endif  // VELLAMOR_TOOLS_COMMON_DIAGNOSTICS_H
