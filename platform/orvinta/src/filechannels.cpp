// SPDX-License-Identifier: BSD-3-Clause
// Numbered file channels.
//
// A channel number (any int32) names one open file, so that routines several
// calls apart can read or write the same file by number. The table of
// channels is guarded by one mutex; each channel has its own mutex, so two
// threads on two channels never wait for each other's I/O.
//
// Reading goes through a 64 KiB buffer (a line is found with memchr, not one
// read() per byte); writing collects lines (filewriteline) and texts that
// carry their own line feeds (filewritetext) in a buffer of the same size,
// and a text of that size or more is written as it is.
//
// The temporary of a replacing save is about to be fsynced anyway, so a
// large text at a 4 KiB boundary of the file and of memory goes to the disk
// straight from the caller's memory (O_DIRECT), its last part below 4 KiB
// through the page cache as usual: the kernel neither copies the bytes nor
// keeps pages for them that the rename's fsync would only have to write
// out. Where the file system refuses that, every byte goes the usual way.
//
// Writing never leaves a half-written file behind:
//  - kModeWrite on a regular or missing file writes a temporary file beside
//    the target and renames it into place at fileclose, after an fsync, only
//    if every write succeeded. Readers of the target see the old content or
//    the new one, never a mix, and a failure leaves the old content. The
//    temporary is named ".NAME.partial-XXXXXX" and locked (flock) while it is
//    written; a save killed before its rename leaves it behind, and the next
//    save to NAME removes those that are unlocked, this user's and unchanged
//    for five minutes.
//  - kModeAppend takes an exclusive flock on the file before its first write
//    and holds it to fileclose, so appends of other channels and processes
//    wait for each other instead of interleaving. A failure truncates the
//    file back to the length it had when the lock was taken: only this
//    append's own lines go, never those another writer appended before it.
//  - Devices and pipes cannot be replaced or truncated; they are written in
//    place, line by line.
//
// fork(): the table's mutex is taken before fork() and let go after it in
// parent and child, so that a child can open and close channels even when
// another thread was changing the table at that moment. A channel's own
// mutex may be held across I/O that never ends (a read of a pipe no one
// writes), so fork() does not wait for it: in the child, a channel whose
// mutex another thread held is taken out of the table (the child's call on
// that number finds it closed) and left untouched, its state possibly half
// changed, rather than hang the child's first call on it. Channels no thread
// was using stay open in the child, on descriptors it shares with the parent.
#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <ctime>
#include <fstream>
#include <memory>
#include <new>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

#include <dirent.h>
#include <fcntl.h>
#include <pthread.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include "orvinta/orvinta.h"

namespace orvinta {
namespace {

constexpr std::size_t kBufferSize = std::size_t{64} * 1024;
constexpr int kMaxSymbolicLinkHops = 40;  // as the kernel's own limit

// An append waits this long for another writer's append to finish, then
// fails with EWOULDBLOCK rather than hang (a stopped process, or a second
// append channel on the same file in the thread that holds the first).
constexpr auto kAppendLockWait = std::chrono::seconds(30);
constexpr auto kAppendLockPoll = std::chrono::milliseconds(2);

// Temporaries of replacing saves: ".NAME" + kTemporaryMark + six random
// characters of mkostemp. One left unchanged this long, and not locked,
// belongs to a save that was killed.
constexpr std::string_view kTemporaryMark = ".partial-";
constexpr std::size_t kTemporaryRandomLength = 6;
constexpr std::time_t kStaleTemporarySeconds = 5 * 60;
constexpr std::size_t kLongestFileName = 255;  // NAME_MAX of the usual file systems

// Writes past the page cache: offsets, lengths and memory aligned to
// kDirectAlignment (a multiple of every usual logical block size), and only
// texts of kDirectLeast or more, where skipping the copy outweighs the two
// fcntl calls around the write.
constexpr std::size_t kDirectAlignment = 4096;
constexpr std::size_t kDirectLeast = std::size_t{64} * 1024;

constexpr int32_t status_of(int error) noexcept { return kFileStatusBase + error; }

// How a channel open for writing commits its content at fileclose.
enum class Commit {
  kRenameTemporary,  // kModeWrite on a regular or missing file
  kAppend,           // kModeAppend on a regular file: truncate back on failure
  kInPlace,          // a device or pipe: nothing to undo
};

struct Channel {
  std::mutex lock;
  int fd = -1;
  int32_t mode = kModeRead;

  // Reading.
  std::unique_ptr<char[]> readBuffer;
  std::size_t readPosition = 0;
  std::size_t readEnd = 0;
  bool atEndOfFile = false;

  // Writing.
  Commit commit = Commit::kInPlace;
  std::string pending;         // lines not yet handed to the kernel
  int writeError = 0;          // errno of the first failure, 0 while all went well
  std::string target;          // kRenameTemporary: the file renamed over
  std::string temporary;       // kRenameTemporary: the file written
  off_t writtenBytes = 0;      // kRenameTemporary: the temporary's length so far
  bool directRefused = false;  // kRenameTemporary: the file system refused O_DIRECT
  std::string appendPath;      // kAppend: the file as named
  bool locked = false;         // kAppend: the append lock is held (from the first write)
  off_t ownStart = 0;          // kAppend: the length when the lock was taken
  bool created = false;        // kAppend: this channel created the file
};

class ChannelTable {
 public:
  std::shared_ptr<Channel> find(int32_t number) {
    std::lock_guard guard(lock_);
    auto found = channels_.find(number);
    return found == channels_.end() ? nullptr : found->second;
  }
  std::shared_ptr<Channel> take(int32_t number) {
    std::lock_guard guard(lock_);
    auto found = channels_.find(number);
    if (found == channels_.end()) return nullptr;
    std::shared_ptr<Channel> channel = std::move(found->second);
    channels_.erase(found);
    return channel;
  }
  // Stores channel under number; returns what stood there before.
  std::shared_ptr<Channel> put(int32_t number, std::shared_ptr<Channel> channel) {
    std::lock_guard guard(lock_);
    std::shared_ptr<Channel>& slot = channels_[number];
    std::swap(slot, channel);
    return channel;
  }

  // Around fork(): the table held while the process is copied.
  void hold() noexcept { lock_.lock(); }
  void release() noexcept { lock_.unlock(); }
  // In the child, the table still held: channels whose mutex a thread of the
  // parent held go to abandoned_ (never destroyed, nothing of them touched),
  // then the table is let go.
  void drop_busy_channels_in_child() noexcept {
    for (auto entry = channels_.begin(); entry != channels_.end();) {
      if (entry->second->lock.try_lock()) {
        entry->second->lock.unlock();
        ++entry;
        continue;
      }
      try {
        abandoned_.push_back(std::move(entry->second));
      } catch (...) {
        new (&entry->second) std::shared_ptr<Channel>();  // out of memory: forgotten without release
      }
      entry = channels_.erase(entry);
    }
    lock_.unlock();
  }

 private:
  std::mutex lock_;
  std::unordered_map<int32_t, std::shared_ptr<Channel>> channels_;
  std::vector<std::shared_ptr<Channel>> abandoned_;
};

// Never destroyed, so that a channel used from a static destructor of
// another library still finds its table.
ChannelTable& channels() {
  static ChannelTable* const table = new ChannelTable;
  return *table;
}

void hold_channels() noexcept { channels().hold(); }
void release_channels() noexcept { channels().release(); }
// The child's thread is the one that locked it (a plain mutex, so its new
// thread id does not matter).
void release_channels_in_child() noexcept { channels().drop_busy_channels_in_child(); }

[[maybe_unused]] const int kForkHandlersRegistered =
    pthread_atfork(hold_channels, release_channels, release_channels_in_child);

// ---- Small POSIX helpers ------------------------------------------------

std::string directory_of(const std::string& path) {
  const auto slash = path.find_last_of('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

std::string base_name_of(const std::string& path) {
  const auto slash = path.find_last_of('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Follows symbolic links from path to the file they end at (which may not
// exist yet: a dangling link names the file to create). Returns 0 or errno.
int follow_symbolic_links(std::string path, std::string& resolved) {
  for (int hop = 0; hop < kMaxSymbolicLinkHops; ++hop) {
    struct stat status {};
    if (::lstat(path.c_str(), &status) != 0) {
      if (errno != ENOENT) return errno;
      resolved = std::move(path);
      return 0;
    }
    if (!S_ISLNK(status.st_mode)) {
      resolved = std::move(path);
      return 0;
    }
    std::string link(static_cast<std::size_t>(status.st_size > 0 ? status.st_size : 255) + 1, '\0');
    for (;;) {
      const ssize_t length = ::readlink(path.c_str(), link.data(), link.size());
      if (length < 0) return errno;
      if (static_cast<std::size_t>(length) < link.size()) {
        link.resize(static_cast<std::size_t>(length));
        break;
      }
      link.resize(link.size() * 2);  // the link grew since lstat
    }
    path = !link.empty() && link.front() == '/' ? link : directory_of(path) + "/" + link;
  }
  return ELOOP;
}

// The process's file-creation mask. umask() can only be read by setting it,
// which would race with other threads creating files, so it is read from
// /proc first.
mode_t current_umask() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind("Umask:", 0) == 0) {
      try {
        return static_cast<mode_t>(std::stoul(line.substr(6), nullptr, 8)) & 0777;
      } catch (...) {
        break;
      }
    }
  }
  const mode_t mask = ::umask(022);
  ::umask(mask);
  return mask;
}

void close_quietly(int fd) {
  if (fd >= 0) ::close(fd);
}

// fstat of a descriptor just opened; on failure it is closed again.
// Returns 0 or kFileStatusBase + errno.
int32_t stat_or_close(int fd, struct stat& status) {
  if (::fstat(fd, &status) == 0) return 0;
  const int error = errno;
  close_quietly(fd);
  return status_of(error);
}

// Sets (on) or clears one of a descriptor's status flags, the others kept.
bool sets_file_flag(int fd, int flag, bool on) {
  const int flags = ::fcntl(fd, F_GETFL);
  return flags >= 0 && ::fcntl(fd, F_SETFL, on ? flags | flag : flags & ~flag) == 0;
}

// Descriptors are opened with O_NONBLOCK so that opening a FIFO never hangs;
// writes should block as usual, so the flag goes again. On failure the
// descriptor is closed. Returns 0 or kFileStatusBase + errno.
int32_t clear_nonblocking_or_close(int fd) {
  if (sets_file_flag(fd, O_NONBLOCK, false)) return 0;
  const int error = errno;
  close_quietly(fd);
  return status_of(error);
}

// ---- Opening --------------------------------------------------------------

int32_t open_for_reading(const std::string& path, Channel& channel) {
  // O_NONBLOCK: opening a FIFO without a writer must not hang; the fstat
  // below refuses it (and every other non-regular file) at once.
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return status_of(errno);
  struct stat status {};
  if (const int32_t failure = stat_or_close(fd, status); failure != 0) return failure;
  if (!S_ISREG(status.st_mode)) {
    close_quietly(fd);
    return status_of(EINVAL);
  }
  channel.fd = fd;
  channel.readBuffer = std::make_unique<char[]>(kBufferSize);
  return 0;
}

int32_t open_special_in_place(const std::string& path, Channel& channel) {
  // O_NONBLOCK: a FIFO without a reader gives ENXIO instead of a hang.
  const int fd = ::open(path.c_str(), O_WRONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return status_of(errno);
  if (const int32_t failure = clear_nonblocking_or_close(fd); failure != 0) return failure;
  channel.fd = fd;
  channel.commit = Commit::kInPlace;
  return 0;
}

// ---- Temporaries of replacing saves ------------------------------------------

// ".NAME.partial-": the temporaries of saves to NAME begin with it, six random
// characters follow. A long NAME is cut so that the whole stays a valid
// file name.
std::string temporary_prefix(const std::string& baseName) {
  constexpr std::size_t kRoom = kLongestFileName - 1 - kTemporaryMark.size() - kTemporaryRandomLength;
  std::string prefix = ".";
  prefix.append(baseName, 0, std::min(baseName.size(), kRoom));
  prefix.append(kTemporaryMark);
  return prefix;
}

bool is_temporary_name(std::string_view name, std::string_view prefix) noexcept {
  if (!name.starts_with(prefix) || name.size() != prefix.size() + kTemporaryRandomLength) return false;
  return std::all_of(name.begin() + static_cast<std::ptrdiff_t>(prefix.size()), name.end(), [](char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
  });
}

// Removes the named entry of the directory if it is a temporary left by a
// killed save: a regular file of this user, unchanged for
// kStaleTemporarySeconds, and not locked (a save still writing holds its
// lock, however slowly it writes).
void remove_if_stale(int directory, const char* name) {
  constexpr int kFlags = O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC;
  int fd = ::openat(directory, name, O_RDONLY | kFlags);
  if (fd < 0 && errno == EACCES) fd = ::openat(directory, name, O_WRONLY | kFlags);  // a write-only mode
  if (fd < 0) return;
  struct stat held {};
  struct stat named {};
  const bool stale = ::fstat(fd, &held) == 0 && S_ISREG(held.st_mode) && held.st_uid == ::geteuid() &&
                     std::time(nullptr) - held.st_mtime >= kStaleTemporarySeconds &&
                     ::flock(fd, LOCK_EX | LOCK_NB) == 0 &&
                     ::fstatat(directory, name, &named, AT_SYMLINK_NOFOLLOW) == 0 &&
                     named.st_dev == held.st_dev && named.st_ino == held.st_ino;
  if (stale) ::unlinkat(directory, name, 0);
  ::close(fd);
}

// Removes the stale temporaries of saves to one target; failures change
// nothing.
void remove_stale_temporaries(const std::string& directory, const std::string& prefix) {
  DIR* const entries = ::opendir(directory.c_str());
  if (entries == nullptr) return;
  while (const dirent* entry = ::readdir(entries)) {
    if (is_temporary_name(entry->d_name, prefix)) remove_if_stale(::dirfd(entries), entry->d_name);
  }
  ::closedir(entries);
}

int32_t open_for_replacing(const std::string& path, Channel& channel) {
  std::string target;
  if (const int error = follow_symbolic_links(path, target); error != 0) return status_of(error);

  struct stat status {};
  const bool exists = ::stat(target.c_str(), &status) == 0;
  if (!exists && errno != ENOENT) return status_of(errno);
  if (exists && S_ISDIR(status.st_mode)) return status_of(EISDIR);
  if (exists && !S_ISREG(status.st_mode)) return open_special_in_place(target, channel);
  // A file its owner protected against writing stays protected, although
  // the rename below would only need a writable directory.
  if (exists && ::access(target.c_str(), W_OK) != 0) return status_of(errno);

  const std::string directory = directory_of(target);
  const std::string prefix = temporary_prefix(base_name_of(target));
  remove_stale_temporaries(directory, prefix);
  std::string temporary = directory + "/" + prefix + std::string(kTemporaryRandomLength, 'X');
  const int fd = ::mkostemp(temporary.data(), O_CLOEXEC);
  if (fd < 0) return status_of(errno);
  // Held until fileclose: the sign for remove_stale_temporaries that this
  // temporary is still being written. A new file cannot be locked already.
  ::flock(fd, LOCK_EX | LOCK_NB);
  // mkostemp creates the file 0600: give it the target's permissions (and
  // owner, where allowed), or those a newly created file would get.
  const mode_t permissions = exists ? (status.st_mode & 07777) : (0666 & ~current_umask());
  if (exists && (status.st_uid != ::geteuid() || status.st_gid != ::getegid())) {
    [[maybe_unused]] const int ignored = ::fchown(fd, status.st_uid, status.st_gid);
  }
  if (::fchmod(fd, permissions) != 0) {
    const int error = errno;
    close_quietly(fd);
    ::unlink(temporary.c_str());
    return status_of(error);
  }
  channel.fd = fd;
  channel.commit = Commit::kRenameTemporary;
  channel.target = std::move(target);
  channel.temporary = std::move(temporary);
  return 0;
}

// Opens path for appending, creating a missing file (created tells whether
// this call made it, so that a failure can remove it again), blocking and
// with status filled in. Returns 0 or errno.
int open_append_descriptor(const std::string& path, int& fd, bool& created, struct stat& status) {
  constexpr int kFlags = O_WRONLY | O_APPEND | O_NOCTTY | O_NONBLOCK | O_CLOEXEC;
  created = false;
  fd = ::open(path.c_str(), kFlags);
  if (fd < 0 && errno == ENOENT) {
    fd = ::open(path.c_str(), kFlags | O_CREAT | O_EXCL, 0666);
    created = fd >= 0;
    if (fd < 0 && errno == EEXIST) fd = ::open(path.c_str(), kFlags | O_CREAT, 0666);
  }
  if (fd < 0) return errno;
  if (const int32_t failure = stat_or_close(fd, status); failure != 0) return failure - kFileStatusBase;
  if (const int32_t failure = clear_nonblocking_or_close(fd); failure != 0) return failure - kFileStatusBase;
  return 0;
}

int32_t open_for_appending(const std::string& path, Channel& channel) {
  int fd = -1;
  bool created = false;
  struct stat status {};
  if (const int error = open_append_descriptor(path, fd, created, status); error != 0) return status_of(error);
  channel.fd = fd;
  if (S_ISREG(status.st_mode)) {
    channel.commit = Commit::kAppend;
    channel.appendPath = path;
    channel.created = created;
  } else {
    channel.commit = Commit::kInPlace;
  }
  return 0;
}

// Takes the append lock: an exclusive flock on the file, held until the
// channel closes, so that the appends of other channels and processes wait
// (flock locks belong to the open file, so two channels of one process
// exclude each other as two processes do). ownStart becomes the file's
// length with the lock held: what follows it is this append's own.
//
// While this append waited, the file it opened may have gone: an append that
// created it and failed removes it again, a replacing save renames a new file
// over it. Writing there would be lost, so the path is opened anew.
// Returns 0 or errno (EWOULDBLOCK after kAppendLockWait).
int lock_for_append(Channel& channel) {
  const auto deadline = std::chrono::steady_clock::now() + kAppendLockWait;
  for (;;) {
    if (::flock(channel.fd, LOCK_EX | LOCK_NB) != 0) {
      if (errno == EINTR) continue;
      if (errno != EWOULDBLOCK) return errno;
      if (std::chrono::steady_clock::now() >= deadline) return EWOULDBLOCK;
      std::this_thread::sleep_for(kAppendLockPoll);
      continue;
    }
    struct stat held {};
    struct stat named {};
    if (::fstat(channel.fd, &held) != 0) return errno;
    if (held.st_nlink > 0 && ::stat(channel.appendPath.c_str(), &named) == 0 && named.st_dev == held.st_dev &&
        named.st_ino == held.st_ino) {
      channel.locked = true;
      channel.ownStart = held.st_size;
      return 0;
    }
    ::close(channel.fd);
    channel.fd = -1;
    struct stat reopened {};
    if (const int error = open_append_descriptor(channel.appendPath, channel.fd, channel.created, reopened);
        error != 0) {
      channel.fd = -1;
      return error;
    }
    if (!S_ISREG(reopened.st_mode)) return EINVAL;  // replaced by a device or pipe meanwhile
  }
}

// ---- Writing and closing ----------------------------------------------------

void record_failure(Channel& channel, int error) {
  if (channel.writeError == 0) channel.writeError = error != 0 ? error : EIO;
}

// Writes bytes at the descriptor's offset until all are written or one
// write fails. Returns how many were written; errno of the failure in error
// (0 when all went).
std::size_t write_all(int fd, std::string_view bytes, int& error) {
  std::size_t written = 0;
  error = 0;
  while (written < bytes.size()) {
    const ssize_t count = ::write(fd, bytes.data() + written, bytes.size() - written);
    if (count < 0 && errno == EINTR) continue;
    if (count <= 0) {
      error = count < 0 ? errno : EIO;
      break;
    }
    written += static_cast<std::size_t>(count);
  }
  return written;
}

// The part of bytes, from its start, that may go past the page cache: whole
// blocks of kDirectAlignment, when the text and the temporary's length both
// start at a block boundary. Empty where it may not.
std::string_view direct_part(const Channel& channel, std::string_view bytes) noexcept {
  if (channel.commit != Commit::kRenameTemporary || channel.directRefused || bytes.size() < kDirectLeast ||
      channel.writtenBytes % static_cast<off_t>(kDirectAlignment) != 0 ||
      reinterpret_cast<std::uintptr_t>(bytes.data()) % kDirectAlignment != 0) {
    return {};
  }
  return bytes.substr(0, bytes.size() / kDirectAlignment * kDirectAlignment);
}

// Writes the direct part of bytes with O_DIRECT set; returns how many bytes
// went. A file system that refuses the flag or an aligned write (EINVAL,
// nothing written by that write) is not asked again: the caller writes the
// bytes from where this stopped the usual way. Other failures are recorded.
std::size_t write_direct(Channel& channel, std::string_view part) {
  if (part.empty()) return 0;
  if (!sets_file_flag(channel.fd, O_DIRECT, true)) {
    channel.directRefused = true;
    return 0;
  }
  int error = 0;
  const std::size_t written = write_all(channel.fd, part, error);
  if (error == EINVAL) {
    channel.directRefused = true;
  } else if (error != 0) {
    record_failure(channel, error);
  }
  // The rest is unaligned: it cannot be written with the flag set.
  if (!sets_file_flag(channel.fd, O_DIRECT, false)) record_failure(channel, errno);
  return written;
}

// Hands bytes to the kernel, an append first taking its lock. A failure is
// kept for fileclose; what could not be written is dropped, the file is
// undone at close anyway.
void write_out(Channel& channel, std::string_view bytes) {
  if (channel.commit == Commit::kAppend && !channel.locked && channel.writeError == 0 && !bytes.empty()) {
    if (const int error = lock_for_append(channel); error != 0) record_failure(channel, error);
  }
  if (channel.writeError != 0) return;
  std::size_t written = write_direct(channel, direct_part(channel, bytes));
  if (channel.writeError == 0 && written < bytes.size()) {
    int error = 0;
    written += write_all(channel.fd, bytes.substr(written), error);
    if (error != 0) record_failure(channel, error);
  }
  channel.writtenBytes += static_cast<off_t>(written);
}

// Hands the pending lines to the kernel.
void flush(Channel& channel) {
  write_out(channel, channel.pending);
  channel.pending.clear();
}

// Closes the descriptor, recording a failure of close() itself.
void close_descriptor(Channel& channel) {
  if (channel.fd < 0) return;
  if (::close(channel.fd) != 0) record_failure(channel, errno);
  channel.fd = -1;
}

// Takes back what this append wrote, under its lock (the descriptor must
// still be open): the file is cut back to its length when the lock was
// taken, or removed if this channel created it and no other append wrote to
// it since. An append that never took the lock wrote nothing; a file it
// created is removed only if it is still empty, under the lock as well.
void undo_append(Channel& channel) {
  if (channel.fd < 0) return;
  if (!channel.locked && (!channel.created || lock_for_append(channel) != 0)) return;
  if (channel.created && channel.ownStart == 0) {
    struct stat held {};
    struct stat named {};
    if (::fstat(channel.fd, &held) == 0 && ::stat(channel.appendPath.c_str(), &named) == 0 &&
        named.st_dev == held.st_dev && named.st_ino == held.st_ino) {
      ::unlink(channel.appendPath.c_str());
    }
    return;
  }
  [[maybe_unused]] const int ignored = ::ftruncate(channel.fd, channel.ownStart);
}

void sync_directory_of(const std::string& path) {
  const int fd = ::open(directory_of(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  ::fsync(fd);  // makes the rename itself durable; failure changes nothing
  ::close(fd);
}

// Commits (commit == true) or discards what the channel wrote and closes it.
// Returns 0 or kFileStatusBase + errno.
int32_t finish(Channel& channel, bool commit) {
  if (channel.mode == kModeRead) {
    close_quietly(channel.fd);  // a failed close of a file only read loses nothing
    channel.fd = -1;
    return 0;
  }
  if (commit) {
    flush(channel);
    if (channel.writeError == 0 && channel.commit != Commit::kInPlace && ::fsync(channel.fd) != 0) {
      record_failure(channel, errno);
    }
  } else {
    channel.pending.clear();
  }
  const bool keep = commit && channel.writeError == 0;
  switch (channel.commit) {
    case Commit::kRenameTemporary:
      close_descriptor(channel);
      if (keep && channel.writeError == 0) {
        if (::rename(channel.temporary.c_str(), channel.target.c_str()) == 0) {
          sync_directory_of(channel.target);
          return 0;
        }
        record_failure(channel, errno);
      }
      ::unlink(channel.temporary.c_str());
      break;
    case Commit::kAppend:
      if (!keep) {
        undo_append(channel);
        close_descriptor(channel);
        break;
      }
      {
        // close() may still report a failure (network file systems report
        // late write errors there) and releases the lock: a duplicate keeps
        // the lock until such an append is undone.
        const int holder = ::dup(channel.fd);
        close_descriptor(channel);
        channel.fd = holder;
        if (channel.writeError != 0) undo_append(channel);
        close_quietly(channel.fd);
        channel.fd = -1;
      }
      break;
    case Commit::kInPlace: close_descriptor(channel); break;
  }
  return commit && channel.writeError != 0 ? status_of(channel.writeError) : 0;
}

// ---- Reading ----------------------------------------------------------------

// Refills the read buffer. Returns 0 (atEndOfFile set when nothing is left)
// or errno.
int refill(Channel& channel) {
  for (;;) {
    const ssize_t count = ::read(channel.fd, channel.readBuffer.get(), kBufferSize);
    if (count < 0 && errno == EINTR) continue;
    if (count < 0) return errno;
    channel.readPosition = 0;
    channel.readEnd = static_cast<std::size_t>(count);
    channel.atEndOfFile = count == 0;
    return 0;
  }
}

std::string trimmed_name(std::string_view name) {
  const auto last = name.find_last_not_of(' ');
  return std::string(last == std::string_view::npos ? std::string_view{} : name.substr(0, last + 1));
}

}  // namespace

int32_t fileopen(int32_t channel, std::string_view name, int32_t mode,
                 std::optional<int32_t> /*readFlag*/) noexcept {
  try {
    if (std::shared_ptr<Channel> former = channels().take(channel)) {
      std::lock_guard guard(former->lock);
      finish(*former, false);
    }
    if (mode != kModeRead && mode != kModeWrite && mode != kModeAppend) return status_of(EINVAL);
    const std::string path = trimmed_name(name);
    if (path.find('\0') != std::string::npos) return status_of(EINVAL);

    auto opened = std::make_shared<Channel>();
    opened->mode = mode;
    const int32_t status = mode == kModeRead    ? open_for_reading(path, *opened)
                           : mode == kModeWrite ? open_for_replacing(path, *opened)
                                                : open_for_appending(path, *opened);
    if (status != 0) return status;
    // Another thread may have opened the same channel number meanwhile.
    if (std::shared_ptr<Channel> raced = channels().put(channel, std::move(opened))) {
      std::lock_guard guard(raced->lock);
      finish(*raced, false);
    }
    return 0;
  } catch (...) {
    return status_of(ENOMEM);
  }
}

int32_t filereadline(int32_t number, std::span<char> field, std::size_t& length) noexcept {
  length = 0;
  std::shared_ptr<Channel> channel = channels().find(number);
  if (!channel) return status_of(EBADF);
  std::lock_guard guard(channel->lock);
  if (channel->mode != kModeRead) return status_of(EBADF);

  std::size_t lineLength = 0;  // the whole line, also the part that does not fit
  char lastCharacter = '\0';
  bool lineFound = false;
  for (;;) {
    if (channel->readPosition == channel->readEnd) {
      if (channel->atEndOfFile) break;
      if (const int error = refill(*channel); error != 0) return status_of(error);
      continue;
    }
    lineFound = true;
    const char* const start = channel->readBuffer.get() + channel->readPosition;
    const std::size_t available = channel->readEnd - channel->readPosition;
    const auto* newline = static_cast<const char*>(std::memchr(start, '\n', available));
    const std::size_t chunk = newline != nullptr ? static_cast<std::size_t>(newline - start) : available;
    const std::size_t room = field.size() - length;
    std::copy_n(start, std::min(chunk, room), field.data() + length);
    length += std::min(chunk, room);
    lineLength += chunk;
    if (chunk > 0) lastCharacter = start[chunk - 1];
    channel->readPosition += chunk;
    if (newline != nullptr) {
      ++channel->readPosition;
      break;
    }
  }
  if (!lineFound) {
    std::fill(field.begin(), field.end(), ' ');
    return kEndOfFile;
  }
  // CR LF line endings read like LF ones. The CR was stored only if the
  // whole line fitted.
  if (lastCharacter == '\r' && lineLength <= field.size()) --length;
  std::fill(field.begin() + static_cast<std::ptrdiff_t>(length), field.end(), ' ');
  return 0;
}

int32_t filereadall(int32_t number, std::string& content, std::size_t maxBytes) noexcept {
  try {
    content.clear();
    std::shared_ptr<Channel> channel = channels().find(number);
    if (!channel) return status_of(EBADF);
    std::lock_guard guard(channel->lock);
    if (channel->mode != kModeRead) return status_of(EBADF);

    content.append(channel->readBuffer.get() + channel->readPosition, channel->readEnd - channel->readPosition);
    channel->readPosition = channel->readEnd;
    struct stat fileStatus {};
    const off_t offset = ::lseek(channel->fd, 0, SEEK_CUR);
    if (::fstat(channel->fd, &fileStatus) == 0 && offset >= 0 && fileStatus.st_size > offset) {
      const auto remaining = static_cast<std::size_t>(fileStatus.st_size - offset);
      if (content.size() + remaining > maxBytes) {
        content.clear();
        return status_of(EFBIG);
      }
      // Room for the rest and for the last read, which sees the end.
      content.reserve(content.size() + remaining + kBufferSize);
    }
    while (!channel->atEndOfFile) {
      const std::size_t start = content.size();
      if (start > maxBytes) {
        content.clear();
        return status_of(EFBIG);
      }
      const std::size_t room =
          content.capacity() - start >= kBufferSize ? content.capacity() - start : kBufferSize;
      content.resize(start + room);
      const ssize_t count = ::read(channel->fd, content.data() + start, room);
      if (count < 0 && errno == EINTR) {
        content.resize(start);
        continue;
      }
      if (count < 0) {
        const int error = errno;
        content.clear();
        return status_of(error);
      }
      content.resize(start + static_cast<std::size_t>(count));
      channel->atEndOfFile = count == 0;
    }
    if (content.size() > maxBytes) {
      content.clear();
      return status_of(EFBIG);
    }
    return 0;
  } catch (...) {
    content.clear();
    return status_of(ENOMEM);
  }
}

int32_t fileidentity(int32_t number, FileIdentity& identity) noexcept {
  std::shared_ptr<Channel> channel = channels().find(number);
  if (!channel) return status_of(EBADF);
  std::lock_guard guard(channel->lock);
  struct stat status {};
  if (channel->fd < 0 || ::fstat(channel->fd, &status) != 0) return status_of(channel->fd < 0 ? EBADF : errno);
  constexpr int64_t kNanosecondsPerSecond = 1000000000;
  identity.device = static_cast<uint64_t>(status.st_dev);
  identity.inode = static_cast<uint64_t>(status.st_ino);
  identity.size = static_cast<int64_t>(status.st_size);
  identity.modifiedNanoseconds =
      static_cast<int64_t>(status.st_mtim.tv_sec) * kNanosecondsPerSecond + status.st_mtim.tv_nsec;
  identity.changedNanoseconds =
      static_cast<int64_t>(status.st_ctim.tv_sec) * kNanosecondsPerSecond + status.st_ctim.tv_nsec;
  return 0;
}

namespace {

// Writes text, and a line feed after it when lineFeed is set. Returns 0 or
// kFileStatusBase + errno.
int32_t write_text(int32_t number, std::string_view text, bool lineFeed) noexcept {
  std::shared_ptr<Channel> channel = channels().find(number);
  if (!channel) return status_of(EBADF);
  std::lock_guard guard(channel->lock);
  if (channel->mode == kModeRead) return status_of(EBADF);
  if (channel->writeError != 0) return status_of(channel->writeError);
  if (channel->commit != Commit::kInPlace && text.size() >= kBufferSize) {
    // A text of a buffer or more goes to the kernel as it is, after what is
    // pending: copying it into the buffer first would only add a copy (and,
    // for a large text, fresh memory to touch). A line feed after it stays
    // pending.
    flush(*channel);
    write_out(*channel, text);
    text = {};
  }
  try {
    channel->pending.append(text);
    if (lineFeed) channel->pending += '\n';
  } catch (...) {
    record_failure(*channel, ENOMEM);
    return status_of(ENOMEM);
  }
  // Devices and pipes get each text at once; files a buffer at a time.
  if (channel->commit == Commit::kInPlace || channel->pending.size() >= kBufferSize) flush(*channel);
  return channel->writeError != 0 ? status_of(channel->writeError) : 0;
}

}  // namespace

int32_t filewriteline(int32_t number, std::string_view text) noexcept { return write_text(number, text, true); }

int32_t filewritetext(int32_t number, std::string_view text) noexcept {
  return write_text(number, text, false);
}

int32_t filerewind(int32_t number) noexcept {
  std::shared_ptr<Channel> channel = channels().find(number);
  if (!channel) return status_of(EBADF);
  std::lock_guard guard(channel->lock);
  if (channel->mode != kModeRead) return status_of(EBADF);
  if (::lseek(channel->fd, 0, SEEK_SET) < 0) return status_of(errno);
  channel->readPosition = 0;
  channel->readEnd = 0;
  channel->atEndOfFile = false;
  return 0;
}

int32_t fileclose(int32_t number) noexcept {
  std::shared_ptr<Channel> channel = channels().take(number);
  if (!channel) return 0;
  std::lock_guard guard(channel->lock);
  return finish(*channel, true);
}

void fileabort(int32_t number) noexcept {
  std::shared_ptr<Channel> channel = channels().take(number);
  if (!channel) return;
  std::lock_guard guard(channel->lock);
  finish(*channel, false);
}

}  // namespace orvinta
