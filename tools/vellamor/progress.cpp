// SPDX-License-Identifier: BSD-3-Clause
// The terminal progress bar (progress.h): redrawn only when its percentage
// changes.
#include "progress.h"

#include <algorithm>

namespace vellamor::cli {

// Draws a bar of fixed width over itself on one line. Both methods share shownPercent_: update
// skips a percentage already shown, and finish resets it to -1, so a repeated finish, such as the
// destructor's, writes nothing.
void ProgressBar::update(std::size_t done, std::size_t total) {
  constexpr int kWidth = 30;
  if (total < kLinesWorthAProgressBar) return;
  // Capping done at total keeps the bar from passing 100%.
  const int percent = static_cast<int>(std::min<std::size_t>(done, total) * 100 / total);
  if (percent == shownPercent_) return;
  shownPercent_ = percent;
  const int filled = percent * kWidth / 100;
  terminal_ << '\r' << label_ << " [" << std::string(static_cast<std::size_t>(filled), '#')
            << std::string(static_cast<std::size_t>(kWidth - filled), '.') << "] "
            << (percent < 10    ? "  "
                : percent < 100 ? " "
                                : "")
            << percent << '%' << std::flush;
}

void ProgressBar::finish() {
  if (shownPercent_ < 0) return;
  terminal_ << '\n' << std::flush;
  shownPercent_ = -1;
}

}  // namespace vellamor::cli
