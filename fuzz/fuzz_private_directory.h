// SPDX-License-Identifier: BSD-3-Clause
// A private temporary directory for fuzz targets that write files, entered
// only around each load so that libFuzzer's own paths stay relative to the
// directory it was started in. Removed when the process ends.
#ifndef VELLAMOR_FUZZ_FUZZ_PRIVATE_DIRECTORY_H
#define VELLAMOR_FUZZ_FUZZ_PRIVATE_DIRECTORY_H

#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

namespace vellamor_fuzz {

class PrivateDirectory {
 public:
  // Call once, from LLVMFuzzerInitialize.
  static void create() {
    std::string pattern = (std::filesystem::temp_directory_path() / "vellamor-fuzz-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) std::abort();
    path() = pattern;
    start() = open(".", O_RDONLY | O_DIRECTORY);
    if (start() < 0) std::abort();
    std::atexit([] { std::filesystem::remove_all(path()); });
  }

  // Inside for the life of the object.
  PrivateDirectory() {
    if (chdir(path().c_str()) != 0) std::abort();
  }
  ~PrivateDirectory() {
    if (fchdir(start()) != 0) std::abort();
  }
  PrivateDirectory(const PrivateDirectory&) = delete;
  PrivateDirectory& operator=(const PrivateDirectory&) = delete;

 private:
  static std::string& path() {
    static std::string directory;
    return directory;
  }
  static int& start() {
    static int descriptor = -1;
    return descriptor;
  }
};

}  // namespace vellamor_fuzz

#endif  // VELLAMOR_FUZZ_FUZZ_PRIVATE_DIRECTORY_H
