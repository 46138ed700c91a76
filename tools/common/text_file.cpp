// SPDX-License-Identifier: BSD-3-Clause
// Reading a whole file through the base library's channel (common/text_file.h).
#include "common/text_file.h"

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <mutex>
#include <system_error>

#include "orvinta/orvinta.h"

namespace vellamor::tools {
namespace {

// The base library's channel for these reads; the library's own loads and
// saves use 3, 47, 48 and 8, the command's import writes on 91.
constexpr int32_t kInputChannel = 90;

std::string open_failure(const std::string& name, int32_t status) {
  const int error = status - orvinta::kFileStatusBase;
  if (error == EINVAL) {
    // The channel opens regular files only.
    std::error_code ignored;
    if (std::filesystem::is_directory(name, ignored)) return "cannot read: it is a directory";
    return "cannot read: it is not a regular file (a FIFO, device or socket)";
  }
  return std::string("cannot open: ") + std::strerror(error);
}

std::string read_failure(int32_t status) {
  const int error = status - orvinta::kFileStatusBase;
  if (error == EFBIG) {
    return "cannot read: it holds more than " + std::to_string(kLargestTextFile >> 20) +
           " MiB, too much for this file type";
  }
  return std::string("cannot read: ") + std::strerror(error);
}

}  // namespace

std::optional<std::string> read_text_file(const std::filesystem::path& file, std::string& failure) {
  static std::mutex channelInUse;
  const std::string name = file.string();
  if (!name.empty() && name.back() == ' ') {
    failure = "cannot open: the name ends in a blank";
    return std::nullopt;
  }
  std::lock_guard lock(channelInUse);
  if (const int32_t status = orvinta::fileopen(kInputChannel, name, orvinta::kModeRead, 1); status != 0) {
    failure = open_failure(name, status);
    return std::nullopt;
  }
  std::string content;
  const int32_t status = orvinta::filereadall(kInputChannel, content, kLargestTextFile);
  orvinta::fileclose(kInputChannel);
  if (status != 0) {
    failure = read_failure(status);
    return std::nullopt;
  }
  return content;
}

}  // namespace vellamor::tools
