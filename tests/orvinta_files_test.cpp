// SPDX-License-Identifier: BSD-3-Clause
// File channels of the base library: line reading, refusal of what is not a
// regular file, atomic replacement, undone appends, appends of several
// processes to one file (forked writers), the temporaries killed saves
// leave behind, and a child forked while another thread is inside a channel
// call.
#include <sched.h>
#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <functional>
#include <iterator>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <utime.h>

#include <gtest/gtest.h>

#include "orvinta/orvinta.h"
#include "test_support.h"

namespace {

using vellamor_test::ForkedWriter;
using vellamor_test::in_child;
using vellamor_test::Outcome;
using vellamor_test::outcome_name;
using vellamor_test::names_in;
using vellamor_test::read_file;
using vellamor_test::TempDir;

constexpr int32_t kChannel = 3;
constexpr int32_t kOtherChannel = 47;
constexpr int32_t kIdleChannel = 5;

int32_t failed(int error) { return orvinta::kFileStatusBase + error; }

mode_t permissions_of(const std::string& path) {
  struct stat status {};
  EXPECT_EQ(::stat(path.c_str(), &status), 0) << path;
  return status.st_mode & 07777;
}

// Lowers the file-size limit of this process so that a write past it fails
// with EFBIG: a real write failure on a regular file, without a full disk.
class FileSizeLimit {
 public:
  explicit FileSizeLimit(rlim_t bytes) {
    previousHandler_ = ::signal(SIGXFSZ, SIG_IGN);  // else the process is killed
    ::getrlimit(RLIMIT_FSIZE, &previous_);
    rlimit lowered = previous_;
    lowered.rlim_cur = bytes;
    EXPECT_EQ(::setrlimit(RLIMIT_FSIZE, &lowered), 0);
  }
  ~FileSizeLimit() {
    ::setrlimit(RLIMIT_FSIZE, &previous_);
    ::signal(SIGXFSZ, previousHandler_);
  }

 private:
  rlimit previous_{};
  sighandler_t previousHandler_{};
};

// Mounts a tmpfs of the given size ("size=64k") on directory, in a mount
// namespace of this process's own, so that the mount goes with the process
// even if the test fails. False where that takes a privilege the test lacks.
bool mount_private_tmpfs(const std::string& directory, const char* size) {
  return ::unshare(CLONE_NEWNS) == 0 && ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0 &&
         ::mount("tmpfs", directory.c_str(), "tmpfs", 0, size) == 0;
}

class FileChannels : public ::testing::Test {
 protected:
  void TearDown() override {
    orvinta::fileabort(kChannel);
    orvinta::fileabort(kOtherChannel);
    orvinta::fileabort(kIdleChannel);
  }

  // Writes lines totalling well over the 64 KiB write buffer.
  static void write_many_lines(int32_t channel) {
    const std::string line(99, 'w');
    for (int i = 0; i < 2000; ++i) orvinta::filewriteline(channel, line);
  }

  // Process A appends beyond the write buffer and holds its append open while
  // a thread of this process appends `text`: the thread's append waits for A's
  // to close and stands after it in one piece.
  void expect_append_waits_for_another_and_stands_after_it(const std::string& text) {
    const std::string path = dir_.write("log.dat", "keep\n");
    ForkedWriter first([&](ForkedWriter& self) {
      orvinta::fileopen(kChannel, path, orvinta::kModeAppend);
      write_many_lines(kChannel);  // beyond the write buffer: the first lines are in the file
      self.report(0);
      self.await();
      write_many_lines(kChannel);
      self.report(orvinta::fileclose(kChannel));
    });
    ASSERT_EQ(first.next_report(), 0);
    int32_t secondStatus = -1;
    std::thread second([&] {
      orvinta::fileopen(kOtherChannel, path, orvinta::kModeAppend);
      orvinta::filewriteline(kOtherChannel, text);
      secondStatus = orvinta::fileclose(kOtherChannel);
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(200));  // time to write in between, were it let
    first.go();
    EXPECT_EQ(first.next_report(), 0);
    second.join();
    EXPECT_EQ(secondStatus, 0);
    std::string expected = "keep\n";
    for (int i = 0; i < 4000; ++i) expected += std::string(99, 'w') + "\n";
    EXPECT_TRUE(read_file(path) == expected + text + "\n") << "the appends are not one after the other";
  }

  TempDir dir_;
};

struct ReadLine {
  int32_t status;
  std::string text;
};

ReadLine read_line(int32_t channel, std::size_t fieldSize) {
  std::string field(fieldSize + 2, '#');
  std::size_t length = 99;
  const int32_t status = orvinta::filereadline(channel, std::span<char>(field.data(), fieldSize), length);
  EXPECT_EQ(field.substr(fieldSize), "##") << "wrote past the field";
  EXPECT_EQ(field.find_first_not_of(' ', length), fieldSize) << "field not blank after the line";
  return {status, field.substr(0, length)};
}

TEST_F(FileChannels, ReadsLinesWithoutLineEndingsCutToTheField) {
  using namespace std::string_literals;
  const std::string content =
      "alpha\r\nbeta\n\r\n0123456789ABCDEF\r\n012345678\r\n0123456789\r\nnul\0inside\nlast"s;
  const std::string path = dir_.write("lines.txt", content);
  ASSERT_EQ(orvinta::fileopen(kChannel, path + "   ", orvinta::kModeRead, 1), 0);
  // clang-format off
  const ReadLine kExpected[] = {
      {0, "alpha"},      {0, "beta"},      {0, ""},
      {0, "0123456789"},  // the rest of the long line is skipped
      {0, "012345678"},   // the CR that fitted is dropped
      {0, "0123456789"},  // the CR beyond the field as well
      {0, "nul\0inside"s},
      {0, "last"},        // no line feed at the end of the file
      {orvinta::kEndOfFile, ""},
      {orvinta::kEndOfFile, ""},
  };
  // clang-format on
  for (const auto& expected : kExpected) {
    const ReadLine got = read_line(kChannel, 10);
    EXPECT_EQ(got.status, expected.status) << "expected \"" << expected.text << "\"";
    EXPECT_EQ(got.text, expected.text);
  }
  ASSERT_EQ(orvinta::filerewind(kChannel), 0);
  EXPECT_EQ(read_line(kChannel, 10).text, "alpha");
  std::string rest;
  ASSERT_EQ(orvinta::filereadall(kChannel, rest), 0);
  EXPECT_EQ(rest.substr(0, 5), "beta\n");
  EXPECT_EQ(rest, content.substr(7));
  EXPECT_EQ(orvinta::fileclose(kChannel), 0);
}

TEST_F(FileChannels, ReadsLinesAcrossBufferBoundaries) {
  std::string content;
  std::vector<std::string> lines;
  for (int i = 0; i < 20000; ++i) {
    lines.push_back(std::to_string(i) + std::string(static_cast<std::size_t>(i % 37), 'x'));
    content += lines.back() + (i % 3 == 0 ? "\r\n" : "\n");
  }
  ASSERT_GT(content.size(), 4u * 65536u);
  ASSERT_EQ(orvinta::fileopen(kChannel, dir_.write("big.txt", content), orvinta::kModeRead), 0);
  for (const auto& line : lines) {
    const ReadLine got = read_line(kChannel, 80);
    ASSERT_EQ(got.status, 0);
    ASSERT_EQ(got.text, line);
  }
  EXPECT_EQ(read_line(kChannel, 80).status, orvinta::kEndOfFile);
  ASSERT_EQ(orvinta::filerewind(kChannel), 0);
  std::string all;
  ASSERT_EQ(orvinta::filereadall(kChannel, all), 0);
  EXPECT_EQ(all, content);
  ASSERT_EQ(orvinta::filerewind(kChannel), 0);
  EXPECT_EQ(orvinta::filereadall(kChannel, all, 1000), failed(EFBIG));
}

TEST_F(FileChannels, IdentityTellsTheSameUnchangedFile) {
  const std::string path = dir_.write("a.txt", "one\n");
  const std::string link = dir_.file("link.txt");
  ASSERT_EQ(::symlink(path.c_str(), link.c_str()), 0);
  const auto identity_of = [](const std::string& name) {
    orvinta::FileIdentity identity;
    EXPECT_EQ(orvinta::fileopen(kChannel, name, orvinta::kModeRead), 0) << name;
    EXPECT_EQ(orvinta::fileidentity(kChannel, identity), 0) << name;
    orvinta::fileclose(kChannel);
    return identity;
  };
  const orvinta::FileIdentity first = identity_of(path);
  EXPECT_EQ(identity_of(path), first) << "opened again";
  EXPECT_EQ(identity_of(link), first) << "through a symbolic link";
  EXPECT_NE(identity_of(dir_.write("b.txt", "one\n")), first) << "another file";
  dir_.write("a.txt", "two, longer\n");  // rewritten in place
  EXPECT_NE(identity_of(path), first) << "rewritten";
  orvinta::FileIdentity none;
  EXPECT_EQ(orvinta::fileidentity(kOtherChannel, none), failed(EBADF));
}

TEST_F(FileChannels, RefusesWhatIsNotARegularFileAtOnce) {
  const std::string fifo = dir_.file("fifo");
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  const auto start = std::chrono::steady_clock::now();
  const struct {
    std::string path;
    int32_t mode;
    int32_t status;
  } kCases[] = {
      {fifo, orvinta::kModeRead, failed(EINVAL)},  // no writer: must not hang
      {dir_.path().string(), orvinta::kModeRead, failed(EINVAL)},
      {"/dev/null", orvinta::kModeRead, failed(EINVAL)},
      {dir_.file("missing.txt"), orvinta::kModeRead, failed(ENOENT)},
      {"", orvinta::kModeRead, failed(ENOENT)},
      {fifo, orvinta::kModeWrite, failed(ENXIO)},  // no reader: must not hang
      {dir_.path().string(), orvinta::kModeWrite, failed(EISDIR)},
      {dir_.path().string(), orvinta::kModeAppend, failed(EISDIR)},
      {dir_.file("no-such-dir/new.txt"), orvinta::kModeWrite, failed(ENOENT)},
      {dir_.file("a.txt"), 7, failed(EINVAL)},
      {std::string("a\0b", 3), orvinta::kModeRead, failed(EINVAL)},
  };
  for (const auto& row : kCases) {
    EXPECT_EQ(orvinta::fileopen(kChannel, row.path, row.mode), row.status)
        << "path " << row.path << " mode " << row.mode;
  }
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
  // Nothing was opened.
  std::size_t length = 0;
  std::string field(8, ' ');
  EXPECT_EQ(orvinta::filereadline(kChannel, field, length), failed(EBADF));
  EXPECT_EQ(orvinta::filewriteline(kChannel, "x"), failed(EBADF));
  EXPECT_EQ(orvinta::filewritetext(kChannel, "x\n"), failed(EBADF));
  EXPECT_EQ(orvinta::filerewind(kChannel), failed(EBADF));
  EXPECT_EQ(orvinta::fileclose(kChannel), 0);
}

TEST_F(FileChannels, ChannelsKeepTheirDirection) {
  const std::string path = dir_.write("in.txt", "one\n");
  ASSERT_EQ(orvinta::fileopen(kChannel, path, orvinta::kModeRead), 0);
  EXPECT_EQ(orvinta::filewriteline(kChannel, "x"), failed(EBADF));
  EXPECT_EQ(orvinta::filewritetext(kChannel, "x\n"), failed(EBADF));
  ASSERT_EQ(orvinta::fileopen(kOtherChannel, dir_.file("out.txt"), orvinta::kModeWrite), 0);
  std::size_t length = 0;
  std::string field(8, ' ');
  EXPECT_EQ(orvinta::filereadline(kOtherChannel, field, length), failed(EBADF));
  EXPECT_EQ(orvinta::filerewind(kOtherChannel), failed(EBADF));
  EXPECT_EQ(read_line(kChannel, 8).text, "one");
  EXPECT_EQ(orvinta::fileclose(kChannel), 0);
  EXPECT_EQ(orvinta::fileclose(kOtherChannel), 0);
  EXPECT_EQ(read_file(path), "one\n");
}

TEST_F(FileChannels, WriteReplacesTheTargetOnlyAtClose) {
  const std::string target = dir_.write("table.dat", "old\n");
  ASSERT_EQ(::chmod(target.c_str(), 0640), 0);
  ASSERT_EQ(orvinta::fileopen(kChannel, target, orvinta::kModeWrite), 0);
  ASSERT_EQ(orvinta::filewriteline(kChannel, "first"), 0);
  ASSERT_EQ(orvinta::filewriteline(kChannel, ""), 0);
  ASSERT_EQ(orvinta::filewriteline(kChannel, "third"), 0);
  EXPECT_EQ(read_file(target), "old\n") << "the target changed before close";
  EXPECT_EQ(orvinta::fileclose(kChannel), 0);
  EXPECT_EQ(read_file(target), "first\n\nthird\n");
  EXPECT_EQ(permissions_of(target), 0640u);
  EXPECT_EQ(names_in(dir_.path()), std::vector<std::string>{"table.dat"});

  // Aborted, or replaced by a new fileopen on the channel: target untouched.
  ASSERT_EQ(orvinta::fileopen(kChannel, target, orvinta::kModeWrite), 0);
  write_many_lines(kChannel);
  orvinta::fileabort(kChannel);
  ASSERT_EQ(orvinta::fileopen(kChannel, target, orvinta::kModeWrite), 0);
  write_many_lines(kChannel);
  ASSERT_EQ(orvinta::fileopen(kChannel, target, orvinta::kModeRead), 0);
  EXPECT_EQ(read_line(kChannel, 20).text, "first");
  EXPECT_EQ(read_file(target), "first\n\nthird\n");
  EXPECT_EQ(names_in(dir_.path()), std::vector<std::string>{"table.dat"});
}

TEST_F(FileChannels, TextsOfAnySizeKeepTheirOrder) {
  // Texts of a buffer (64 KiB) or more go to the kernel without the buffer,
  // between what was pending before them and what follows. A line gets its
  // line feed; a text (filewritetext) goes out as it is.
  const std::string big(70000, 'b'), huge(300000, 'h');
  const std::string bigLines = big + "\n" + big + "\n";
  struct Piece {
    std::string text;
    bool line;
  };
  const struct {
    const char* name;
    std::vector<Piece> pieces;
  } kCases[] = {
      {"small, large, small", {{"one", true}, {big, true}, {"two", true}}},
      {"large first and last", {{huge, true}, {"x", true}, {big, true}}},
      {"two large in a row", {{big, true}, {huge, true}}},
      {"empty around large", {{"", true}, {big, true}, {"", true}}},
      {"texts small and large between lines", {{"a", true}, {"b\nc", false}, {bigLines, false}, {"d", true}}},
      {"a large text with no line feed at its end", {{huge, false}, {"", false}, {"e", true}}},
      {"only texts", {{"f\n", false}, {huge, false}, {"\ng\n", false}}},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    const std::string target = dir_.file("texts.dat");
    ASSERT_EQ(orvinta::fileopen(kChannel, target, orvinta::kModeWrite), 0);
    std::string want;
    for (const Piece& piece : c.pieces) {
      if (piece.line) {
        ASSERT_EQ(orvinta::filewriteline(kChannel, piece.text), 0);
        want += piece.text + "\n";
      } else {
        ASSERT_EQ(orvinta::filewritetext(kChannel, piece.text), 0);
        want += piece.text;
      }
    }
    ASSERT_EQ(orvinta::fileclose(kChannel), 0);
    EXPECT_EQ(read_file(target), want);
  }
  // A large text that does not fit fails the write, and the target stays.
  const std::string target = dir_.write("kept.dat", "old\n");
  ASSERT_EQ(orvinta::fileopen(kChannel, target, orvinta::kModeWrite), 0);
  {
    FileSizeLimit limit(100000);
    EXPECT_EQ(orvinta::filewriteline(kChannel, "small"), 0);
    EXPECT_EQ(orvinta::filewriteline(kChannel, huge), failed(EFBIG));
    EXPECT_EQ(orvinta::filewriteline(kChannel, "after"), failed(EFBIG));
    EXPECT_EQ(orvinta::filewritetext(kChannel, "after\n"), failed(EFBIG));
    EXPECT_EQ(orvinta::fileclose(kChannel), failed(EFBIG));
  }
  EXPECT_EQ(read_file(target), "old\n");
}

// Texts starting at a 4 KiB boundary of memory, written at one of the file,
// go to the disk past the page cache in whole blocks and the rest the usual
// way: every byte must arrive in order, whatever the sizes around the block
// edges, whatever was written before, and on a memory file system too. Each
// byte of the pattern carries its position, so a block written twice,
// skipped or moved shows.
TEST_F(FileChannels, BlockAlignedTextsKeepEveryByte) {
  constexpr std::size_t kBlock = 4096, kLeast = 64 * 1024;
  const std::size_t kSizes[] = {kLeast - 1,          kLeast, kLeast + 1, kLeast + kBlock - 1, (1u << 20) + 4095,
                                3 * (1u << 20) + 123};
  std::string storage(4 * (1u << 20) + 2 * kBlock, '\0');
  char* const aligned =
      storage.data() + (kBlock - reinterpret_cast<std::uintptr_t>(storage.data()) % kBlock) % kBlock;
  for (std::size_t i = 0; i < 4 * (1u << 20) + kBlock; ++i)
    aligned[i] = static_cast<char>('!' + (i * 7 + i / 4093) % 90);
  const auto text_at = [&](std::size_t offset, std::size_t size) {
    return std::string_view(aligned + offset, size);
  };

  std::vector<std::string> directories{dir_.path().string()};
  // Beside the test, on the disk of the build (the temporary directory may
  // be a memory file system), and in /dev/shm where it exists.
  const TempDir besideBuild(std::filesystem::current_path());
  directories.push_back(besideBuild.path().string());
  std::optional<TempDir> inMemory;
  if (std::filesystem::is_directory("/dev/shm"))
    directories.push_back(inMemory.emplace("/dev/shm").path().string());

  struct Case {
    std::string name;
    std::vector<std::pair<std::size_t, std::size_t>> texts;  // offset in the pattern, size
  };
  std::vector<Case> cases;
  for (const std::size_t size : kSizes) {
    cases.push_back({"aligned, " + std::to_string(size) + " bytes", {{0, size}}});
    cases.push_back({"one byte past alignment, " + std::to_string(size) + " bytes", {{1, size}}});
  }
  cases.push_back({"a short text first, the file offset unaligned", {{0, 10}, {0, kLeast + kBlock}}});
  cases.push_back({"two aligned texts of whole blocks", {{0, 16 * kBlock}, {0, kLeast + 5}}});
  cases.push_back({"a whole-block text, then one with a tail, then a short one",
                   {{0, 20 * kBlock}, {0, kLeast + kBlock + 17}, {0, 3}}});
  for (const std::string& directory : directories) {
    for (const Case& c : cases) {
      SCOPED_TRACE(directory + ": " + c.name);
      const std::string target = directory + "/vellamor-aligned-texts.dat";
      ASSERT_EQ(orvinta::fileopen(kChannel, target, orvinta::kModeWrite), 0);
      std::string want;
      for (const auto& [offset, size] : c.texts) {
        ASSERT_EQ(orvinta::filewritetext(kChannel, text_at(offset, size)), 0);
        want.append(text_at(offset, size));
      }
      ASSERT_EQ(orvinta::fileclose(kChannel), 0);
      const std::string got = read_file(target);
      ASSERT_EQ(got.size(), want.size());
      const auto [differ, ignored] = std::mismatch(got.begin(), got.end(), want.begin());
      EXPECT_TRUE(differ == got.end()) << "first difference at byte " << differ - got.begin();
      std::filesystem::remove(target);
    }
  }
  // A large aligned text that does not fit fails the write, and the target
  // stays as it was.
  const std::string target = besideBuild.write("kept.dat", "old\n");
  ASSERT_EQ(orvinta::fileopen(kChannel, target, orvinta::kModeWrite), 0);
  {
    FileSizeLimit limit(100000);
    EXPECT_EQ(orvinta::filewritetext(kChannel, text_at(0, 300 * kBlock)), failed(EFBIG));
    EXPECT_EQ(orvinta::fileclose(kChannel), failed(EFBIG));
  }
  EXPECT_EQ(read_file(target), "old\n");
}

TEST_F(FileChannels, WriteCreatesNewFilesUnderTheUmaskAndFollowsLinks) {
  const mode_t previousMask = ::umask(027);
  const std::string created = dir_.file("new.dat");
  ASSERT_EQ(orvinta::fileopen(kChannel, created, orvinta::kModeWrite), 0);
  ASSERT_EQ(orvinta::filewriteline(kChannel, "new"), 0);
  EXPECT_EQ(orvinta::fileclose(kChannel), 0);
  ::umask(previousMask);
  EXPECT_EQ(read_file(created), "new\n");
  EXPECT_EQ(permissions_of(created), 0640u);

  // Through a chain of two links, one of them relative: the link stays a
  // link, the file it ends at gets the content and keeps its permissions.
  std::filesystem::create_directory(dir_.path() / "real");
  const std::string real = dir_.write("real/target.dat", "before\n");
  ASSERT_EQ(::chmod(real.c_str(), 0604), 0);
  std::filesystem::create_symlink("real/target.dat", dir_.path() / "hop");
  std::filesystem::create_symlink(dir_.file("hop"), dir_.path() / "link.dat");
  ASSERT_EQ(orvinta::fileopen(kChannel, dir_.file("link.dat"), orvinta::kModeWrite), 0);
  ASSERT_EQ(orvinta::filewriteline(kChannel, "after"), 0);
  EXPECT_EQ(orvinta::fileclose(kChannel), 0);
  EXPECT_TRUE(std::filesystem::is_symlink(dir_.path() / "link.dat"));
  EXPECT_TRUE(std::filesystem::is_symlink(dir_.path() / "hop"));
  EXPECT_EQ(read_file(real), "after\n");
  EXPECT_EQ(permissions_of(real), 0604u);
  EXPECT_EQ(names_in(dir_.path() / "real"), std::vector<std::string>{"target.dat"});

  // A dangling link names the file to create.
  std::filesystem::create_symlink("real/later.dat", dir_.path() / "dangling");
  ASSERT_EQ(orvinta::fileopen(kChannel, dir_.file("dangling"), orvinta::kModeWrite), 0);
  ASSERT_EQ(orvinta::filewriteline(kChannel, "made"), 0);
  EXPECT_EQ(orvinta::fileclose(kChannel), 0);
  EXPECT_EQ(read_file(dir_.file("real/later.dat")), "made\n");

  // A loop of links is refused.
  std::filesystem::create_symlink("loop-b", dir_.path() / "loop-a");
  std::filesystem::create_symlink("loop-a", dir_.path() / "loop-b");
  EXPECT_EQ(orvinta::fileopen(kChannel, dir_.file("loop-a"), orvinta::kModeWrite), failed(ELOOP));
}

TEST_F(FileChannels, WriteRefusesAProtectedTarget) {
  if (::geteuid() == 0) GTEST_SKIP() << "root may write every file";
  const std::string target = dir_.write("protected.dat", "keep\n");
  ASSERT_EQ(::chmod(target.c_str(), 0444), 0);
  EXPECT_EQ(orvinta::fileopen(kChannel, target, orvinta::kModeWrite), failed(EACCES));
  EXPECT_EQ(read_file(target), "keep\n");
}

TEST_F(FileChannels, FailedWriteLeavesTheTargetAsItWas) {
  const std::string target = dir_.write("table.dat", "old\n");
  ASSERT_EQ(orvinta::fileopen(kChannel, target, orvinta::kModeWrite), 0);
  {
    FileSizeLimit limit(1000);
    write_many_lines(kChannel);
    EXPECT_EQ(orvinta::fileclose(kChannel), failed(EFBIG));
  }
  EXPECT_EQ(read_file(target), "old\n");
  EXPECT_EQ(names_in(dir_.path()), std::vector<std::string>{"table.dat"});
}

TEST_F(FileChannels, AppendAddsLinesAndUndoesAFailedAppend) {
  const std::string path = dir_.write("log.dat", "keep\n");
  ASSERT_EQ(orvinta::fileopen(kChannel, path, orvinta::kModeAppend), 0);
  ASSERT_EQ(orvinta::filewriteline(kChannel, "added"), 0);
  EXPECT_EQ(orvinta::fileclose(kChannel), 0);
  EXPECT_EQ(read_file(path), "keep\nadded\n");

  ASSERT_EQ(orvinta::fileopen(kChannel, path, orvinta::kModeAppend), 0);
  {
    FileSizeLimit limit(1000);
    write_many_lines(kChannel);  // the first buffer reaches the file in part
    EXPECT_EQ(orvinta::fileclose(kChannel), failed(EFBIG));
  }
  EXPECT_EQ(read_file(path), "keep\nadded\n");

  ASSERT_EQ(orvinta::fileopen(kChannel, path, orvinta::kModeAppend), 0);
  write_many_lines(kChannel);
  orvinta::fileabort(kChannel);
  EXPECT_EQ(read_file(path), "keep\nadded\n");

  // A file the failed append created is removed again.
  const std::string fresh = dir_.file("fresh.dat");
  ASSERT_EQ(orvinta::fileopen(kChannel, fresh, orvinta::kModeAppend), 0);
  {
    FileSizeLimit limit(1000);
    write_many_lines(kChannel);
    EXPECT_EQ(orvinta::fileclose(kChannel), failed(EFBIG));
  }
  EXPECT_FALSE(std::filesystem::exists(fresh));
  ASSERT_EQ(orvinta::fileopen(kChannel, fresh, orvinta::kModeAppend), 0);
  ASSERT_EQ(orvinta::filewriteline(kChannel, "one"), 0);
  EXPECT_EQ(orvinta::fileclose(kChannel), 0);
  EXPECT_EQ(read_file(fresh), "one\n");
}

// Process A opens an append, process B appends 100 lines and closes, then
// A writes beyond what its file system or its file-size limit lets it:
// A's append fails and is taken back, B's lines stay. (A used to cut the
// file back to its length when A opened it, taking B's lines with it.)
void expect_failed_append_keeps_what_another_appended(const TempDir& dir, rlim_t failingLimit,
                                                      int32_t failure) {
  const std::string path = dir.write("log.dat", "keep\n");
  ForkedWriter failing([&](ForkedWriter& self) {
    std::optional<FileSizeLimit> limit;
    if (failingLimit != 0) limit.emplace(failingLimit);
    self.report(orvinta::fileopen(kChannel, path, orvinta::kModeAppend));
    self.await();
    const std::string line(99, 'a');
    for (int i = 0; i < 2000; ++i) orvinta::filewriteline(kChannel, line);
    self.report(orvinta::fileclose(kChannel));
  });
  ASSERT_EQ(failing.next_report(), 0);

  std::string expected = "keep\n";
  ASSERT_EQ(orvinta::fileopen(kOtherChannel, path, orvinta::kModeAppend), 0);
  for (int i = 0; i < 100; ++i) {
    const std::string line = "record " + std::to_string(i);
    ASSERT_EQ(orvinta::filewriteline(kOtherChannel, line), 0);
    expected += line + "\n";
  }
  ASSERT_EQ(orvinta::fileclose(kOtherChannel), 0);
  failing.go();
  EXPECT_EQ(failing.next_report(), failed(failure));
  EXPECT_EQ(read_file(path), expected);
}

TEST_F(FileChannels, AFailedAppendKeepsWhatAnotherProcessAppendedMeanwhile) {
  expect_failed_append_keeps_what_another_appended(dir_, 64 * 1024, EFBIG);
}

TEST_F(FileChannels, AFailedAppendOnAFullFileSystemKeepsWhatAnotherProcessAppended) {
  if (!mount_private_tmpfs(dir_.path().string(), "size=64k")) {
    GTEST_SKIP() << "mounting a tmpfs needs a privilege this run lacks";
  }
  expect_failed_append_keeps_what_another_appended(dir_, 0, ENOSPC);
  ::umount2(dir_.path().c_str(), MNT_DETACH);
}

TEST_F(FileChannels, AnAppendWaitsForAnotherProcesssAppendAndStandsAfterItInOnePiece) {
  expect_append_waits_for_another_and_stands_after_it("second");
}

TEST_F(FileChannels, AnAppendOfATextBeyondTheBufferWaitsForAnotherProcesssAppendToo) {
  // A text of a buffer or more goes to the kernel without the buffer; it
  // takes the append's lock all the same.
  expect_append_waits_for_another_and_stands_after_it(std::string(70000, 's'));
}

TEST_F(FileChannels, AnAppendWaitingOnAFileThatAFailedAppendRemovedMakesItAgain) {
  const std::string path = dir_.file("fresh.dat");
  ForkedWriter creator([&](ForkedWriter& self) {
    FileSizeLimit limit(1000);
    self.report(orvinta::fileopen(kChannel, path, orvinta::kModeAppend));  // creates the file
    write_many_lines(kChannel);                                            // fails, with the lock held
    self.report(0);
    self.await();
    self.report(orvinta::fileclose(kChannel));  // removes the file it created
  });
  ASSERT_EQ(creator.next_report(), 0);
  ASSERT_EQ(creator.next_report(), 0);
  ASSERT_EQ(orvinta::fileopen(kOtherChannel, path, orvinta::kModeAppend), 0);  // the creator's file
  int32_t waitingStatus = -1;
  std::thread waiting([&] {
    orvinta::filewriteline(kOtherChannel, "mine");
    waitingStatus = orvinta::fileclose(kOtherChannel);
  });
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  creator.go();
  EXPECT_EQ(creator.next_report(), failed(EFBIG));
  waiting.join();
  EXPECT_EQ(waitingStatus, 0);
  EXPECT_EQ(read_file(path), "mine\n") << "the append went into the removed file";
}

// Saves killed before their rename leave ".NAME.partial-XXXXXX" behind; the
// next save to NAME removes those of this user unchanged for five minutes
// and not locked by a save still writing. Nothing else goes.
TEST_F(FileChannels, ASaveRemovesTheTemporariesOfKilledSavesToItsTarget) {
  const std::string target = dir_.write("table.dat", "old\n");
  const auto left = [this](const std::string& name, std::time_t ageSeconds) {
    const std::string path = dir_.write(name, "partial\n");
    const std::time_t then = std::time(nullptr) - ageSeconds;
    const utimbuf times{then, then};
    EXPECT_EQ(::utime(path.c_str(), &times), 0);
    return path;
  };
  left(".table.dat.partial-Ab12Cd", 600);   // stale: removed
  left(".table.dat.partial-a1B2c3", 3600);  // stale: removed
  const std::vector<std::string> kept = {
      left(".table.dat.partial-Zz99Yy", 60),   // recent: its save may still run
      left(".table.dat.partial-Lk00Lk", 600),  // locked below: a slow save still writing
      left(".other.dat.partial-Ab12Cd", 600),  // another target's
      left(".table.dat.partial-Ab12C", 600),   // not the pattern: five characters
      left(".table.dat.Ab12Cd", 600),          // not the pattern
      left("table.dat.partial-Ab12Cd", 600),   // not hidden
  };
  const int lockedFd = ::open(dir_.file(".table.dat.partial-Lk00Lk").c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_EQ(::flock(lockedFd, LOCK_EX), 0);
  std::filesystem::create_directory(dir_.path() / ".table.dat.partial-Dir000");
  std::vector<std::string> expected = {".table.dat.partial-Dir000", "table.dat"};
  if (::geteuid() == 0) {
    const std::string foreign = left(".table.dat.partial-Other0", 600);
    ASSERT_EQ(::chown(foreign.c_str(), 65534, 65534), 0);  // another user's
    expected.push_back(".table.dat.partial-Other0");
  }
  for (const auto& path : kept) expected.push_back(std::filesystem::path(path).filename().string());
  std::sort(expected.begin(), expected.end());

  ASSERT_EQ(orvinta::fileopen(kChannel, target, orvinta::kModeWrite), 0);
  std::vector<std::string> during = names_in(dir_.path());
  std::vector<std::string> own;
  std::set_difference(during.begin(), during.end(), expected.begin(), expected.end(), std::back_inserter(own));
  ASSERT_EQ(own.size(), 1u) << "the save's own temporary";
  EXPECT_EQ(own[0].rfind(".table.dat.partial-", 0), 0u) << own[0];
  EXPECT_EQ(own[0].size(), std::string(".table.dat.partial-").size() + 6) << own[0];
  ASSERT_EQ(orvinta::filewriteline(kChannel, "new"), 0);
  EXPECT_EQ(orvinta::fileclose(kChannel), 0);
  EXPECT_EQ(read_file(target), "new\n");
  EXPECT_EQ(names_in(dir_.path()), expected);
  ::close(lockedFd);
}

TEST_F(FileChannels, SpecialFilesAreWrittenInPlaceAndReportFailures) {
  for (const int32_t mode : {orvinta::kModeWrite, orvinta::kModeAppend}) {
    SCOPED_TRACE("mode " + std::to_string(mode));
    ASSERT_EQ(orvinta::fileopen(kChannel, "/dev/full", mode), 0);
    EXPECT_EQ(orvinta::filewriteline(kChannel, "line"), failed(ENOSPC));
    EXPECT_EQ(orvinta::filewriteline(kChannel, "again"), failed(ENOSPC));
    EXPECT_EQ(orvinta::fileclose(kChannel), failed(ENOSPC));

    ASSERT_EQ(orvinta::fileopen(kChannel, "/dev/null", mode), 0);
    EXPECT_EQ(orvinta::filewriteline(kChannel, "line"), 0);
    EXPECT_EQ(orvinta::fileclose(kChannel), 0);
  }
  EXPECT_TRUE(std::filesystem::is_character_file("/dev/null"));
}

TEST_F(FileChannels, AChildForkedWhileAThreadWaitsInsideAChannelCallStartsUnlocked) {
  // A line longer than a pipe holds keeps the writing thread inside
  // filewriteline, the channel's mutex held, until the test reads the pipe.
  const std::string fifo = dir_.file("fifo");
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  const int readEnd = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  ASSERT_GE(readEnd, 0);
  ASSERT_EQ(orvinta::fileopen(kChannel, fifo, orvinta::kModeWrite), 0);
  const std::string idle = dir_.write("idle.txt", "idle line\n");
  ASSERT_EQ(orvinta::fileopen(kIdleChannel, idle, orvinta::kModeRead), 0);
  const std::string line(std::size_t{1} << 20, 'p');
  std::atomic<int32_t> written{-1};
  std::thread writer([&] { written = orvinta::filewriteline(kChannel, line); });
  int queued = 0;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (queued < 4096 && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
    ::ioctl(readEnd, FIONREAD, &queued);
  }
  ASSERT_GE(queued, 4096) << "the writer never reached the pipe";

  // In the child the busy channel is closed; the idle one and new ones work.
  const std::string childFile = dir_.file("child.txt");
  const Outcome outcome = in_child(std::chrono::seconds(10), [&] {
    const ReadLine idleLine = read_line(kIdleChannel, 16);
    return orvinta::filewriteline(kChannel, "more") == failed(EBADF) && orvinta::fileclose(kChannel) == 0 &&
           idleLine.status == 0 && idleLine.text == "idle line" && orvinta::fileclose(kIdleChannel) == 0 &&
           orvinta::fileopen(kOtherChannel, childFile, orvinta::kModeWrite) == 0 &&
           orvinta::filewriteline(kOtherChannel, "from the child") == 0 &&
           orvinta::fileclose(kOtherChannel) == 0 && read_file(childFile) == "from the child\n";
  });

  // Drains the pipe: the parent's writer finishes its line.
  ::fcntl(readEnd, F_SETFL, 0);
  std::vector<char> buffer(std::size_t{1} << 16);
  std::size_t drained = 0;
  while (drained < line.size() + 1) {
    const ssize_t count = ::read(readEnd, buffer.data(), buffer.size());
    if (count <= 0) break;
    drained += static_cast<std::size_t>(count);
  }
  writer.join();
  ::close(readEnd);
  EXPECT_EQ(outcome, Outcome::kPassed) << outcome_name(outcome);
  EXPECT_EQ(written.load(), 0);
  EXPECT_EQ(drained, line.size() + 1);
  EXPECT_EQ(orvinta::fileclose(kChannel), 0);
}

}  // namespace
