// SPDX-License-Identifier: BSD-3-Clause
// The one way the importers and the command read a file: whole, into memory,
// through the base library's file channel, as the library reads its own
// timing-constants files.
//
// Only regular files are read: a FIFO or device is refused at once ("cannot
// read: it is not a regular file ..."), so that a FIFO without a writer
// cannot hang a read and a device cannot feed it without end. At most
// kLargestTextFile bytes are read, the bound checked while reading. A missing
// file is "cannot open: <reason>", a read error "cannot read: <reason>". A
// name ending in a blank is refused ("cannot open: the name ends in a
// blank"): the channels take file names as fixed-length text and would drop
// the blank.
//
//   std::string failure;
//   if (const auto text = read_text_file("finals2000A.data", failure)) use(*text);
//   else report(failure);
#ifndef VELLAMOR_TOOLS_COMMON_TEXT_FILE_H
#define VELLAMOR_TOOLS_COMMON_TEXT_FILE_H

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>

namespace vellamor::tools {

// Far beyond any EOP series (the daily file since 1962 is a few MB) or
// timing-constants file; a larger file is not one of ours and is not read
// into memory.
inline constexpr std::size_t kLargestTextFile = std::size_t{256} << 20;

// The whole content of the file; none, with why in failure, when it cannot
// be read. One read at a time holds the channel; concurrent calls wait.
std::optional<std::string> read_text_file(const std::filesystem::path& file, std::string& failure);

}  // namespace vellamor::tools

#endif  // VELLAMOR_TOOLS_COMMON_TEXT_FILE_H
