// File channels of the base library: line reading, refusal of what is not a
// regular file, atomic replacement and undone appends.
#include <algorithm>
#include <cerrno>
#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "orvinta/orvinta.h"
#include "test_support.h"

namespace {

using vellamor_test::read_file;
using vellamor_test::TempDir;

constexpr int32_t kChannel = 3;
constexpr int32_t kOtherChannel = 47;

int32_t failed(int error) { return orvinta::kFileStatusBase + error; }

std::vector<std::string> names_in(const std::filesystem::path& directory) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(directory)) {
    names.push_back(entry.path().filename().string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

mode_t permissions_of(const std::string& path) {
  struct stat status{};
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

class FileChannels : public ::testing::Test {
 protected:
  void TearDown() override {
    orvinta::fileabort(kChannel);
    orvinta::fileabort(kOtherChannel);
  }

  // Writes lines totalling well over the 64 KiB write buffer.
  static void write_many_lines(int32_t channel) {
    const std::string line(99, 'w');
    for (int i = 0; i < 2000; ++i) orvinta::filewriteline(channel, line);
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
  EXPECT_EQ(orvinta::filerewind(kChannel), failed(EBADF));
  EXPECT_EQ(orvinta::fileclose(kChannel), 0);
}

TEST_F(FileChannels, ChannelsKeepTheirDirection) {
  const std::string path = dir_.write("in.txt", "one\n");
  ASSERT_EQ(orvinta::fileopen(kChannel, path, orvinta::kModeRead), 0);
  EXPECT_EQ(orvinta::filewriteline(kChannel, "x"), failed(EBADF));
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
  // between what was pending before them and what follows.
  const std::string big(70000, 'b'), huge(300000, 'h');
  const struct {
    const char* name;
    std::vector<std::string> texts;
  } kCases[] = {
      {"small, large, small", {"one", big, "two"}},
      {"large first and last", {huge, "x", big}},
      {"two large in a row", {big, huge}},
      {"empty around large", {"", big, ""}},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    const std::string target = dir_.file("texts.dat");
    ASSERT_EQ(orvinta::fileopen(kChannel, target, orvinta::kModeWrite), 0);
    std::string want;
    for (const std::string& text : c.texts) {
      ASSERT_EQ(orvinta::filewriteline(kChannel, text), 0);
      want += text + "\n";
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

}  // namespace
