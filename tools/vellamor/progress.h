// SPDX-License-Identifier: BSD-3-Clause
// A progress bar on a terminal: "\r<label> [#####.....]  45%", redrawn in
// place when the percentage changes and ended with a line feed.
#ifndef VELLAMOR_TOOLS_VELLAMOR_PROGRESS_H
#define VELLAMOR_TOOLS_VELLAMOR_PROGRESS_H

#include <cstddef>
#include <ostream>
#include <string>

namespace vellamor::cli {

// Inputs of fewer lines are read too fast for a bar to mean anything.
inline constexpr std::size_t kLinesWorthAProgressBar = 10000;

class ProgressBar {
 public:
  ProgressBar(std::ostream& terminal, std::string label) : terminal_(terminal), label_(std::move(label)) {}
  ~ProgressBar() { finish(); }
  ProgressBar(const ProgressBar&) = delete;
  ProgressBar& operator=(const ProgressBar&) = delete;

  // Draws the bar for done of total lines, if total is worth one.
  void update(std::size_t done, std::size_t total);
  // Ends the line of a bar that was drawn.
  void finish();

 private:
  std::ostream& terminal_;
  std::string label_;
  int shownPercent_ = -1;  // none drawn yet
};

}  // namespace vellamor::cli

#endif  // VELLAMOR_TOOLS_VELLAMOR_PROGRESS_H
