// SPDX-License-Identifier: BSD-3-Clause
// Diagnostics of the tools' inputs and their collection (common/diagnostics.h).
#include "common/diagnostics.h"

#include <algorithm>

namespace vellamor::tools {

// Turns findings into text and gathers them in the caller's vector, where has_errors looks for
// errors and passes over warnings. Reporter counts each error but stores only the first
// kMaxErrorsPerFile, so finish() belongs after the last error() call.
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
  return std::any_of(diagnostics.begin(), diagnostics.end(),
                     [](const Diagnostic& diagnostic) { return diagnostic.severity == Severity::error; });
}

void Reporter::error(int64_t line, std::string message) {
  ++errors_;
  // The count is already raised, so the 100th error is still listed and the 101st only counted.
  if (errors_ <= kMaxErrorsPerFile) out_.push_back({Severity::error, file_, line, std::move(message)});
}

void Reporter::warning(int64_t line, std::string message) {
  out_.push_back({Severity::warning, file_, line, std::move(message)});
}

void Reporter::finish() {
  if (errors_ > kMaxErrorsPerFile) {
    out_.push_back({Severity::error, file_, 0,
                    std::to_string(errors_ - kMaxErrorsPerFile) + " further errors not listed"});
  }
}

}  // namespace vellamor::tools
