// The trace log: one line per message, appended to the file OrvintaLogOpen
// names. Every line is "<UTC timestamp> <LEVEL> <text>\n".
//
// A message may hold any bytes, so control characters and backslashes are
// escaped: a message can never end a line early or imitate the start of
// another one. Each line is built completely in memory and handed to the
// kernel in one write() on an O_APPEND descriptor under one mutex, so lines
// of concurrent threads (and of other processes appending to the same file)
// never interleave.
//
// Hot paths log rarely, test programs log a lot, and most processes never
// open a log at all: with no log open a message costs one atomic load.
//
// fork(): the log's lock is taken before fork() and let go after it in parent
// and child, so that a child can log even when another thread was writing a
// line at that moment.
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <string>

#include <fcntl.h>
#include <pthread.h>
#include <unistd.h>

#include "orvinta/orvinta.h"

namespace orvinta {
namespace {

struct TraceLog {
  std::mutex lock;
  int fd = -1;  // guarded by lock
  std::atomic<bool> open{false};
};

// Never destroyed: a message logged from another library's static destructor
// must still find the log object alive.
TraceLog& tracelog() {
  static TraceLog* const log = new TraceLog;
  return *log;
}

void lock_log() noexcept { tracelog().lock.lock(); }
// The child's thread is the one that locked it (a plain mutex, so its new
// thread id does not matter).
void unlock_log() noexcept { tracelog().lock.unlock(); }

[[maybe_unused]] const int kForkHandlersRegistered = pthread_atfork(lock_log, unlock_log, unlock_log);

// The calendar fields come from <chrono>'s civil-date arithmetic rather than
// gmtime_r, which takes the C library's time-zone lock: a child forked while
// another thread held that lock would hang in its first log line.
void append_timestamp(std::string& line) {
  using namespace std::chrono;
  const auto now = floor<milliseconds>(system_clock::now());
  const auto day = floor<days>(now);
  const year_month_day date{day};
  const hh_mm_ss clock{now - day};
  char text[32];
  const int length = std::snprintf(text, sizeof text, "%04d-%02u-%02uT%02d:%02d:%02d.%03dZ",
                                   static_cast<int>(date.year()), static_cast<unsigned>(date.month()),
                                   static_cast<unsigned>(date.day()), static_cast<int>(clock.hours().count()),
                                   static_cast<int>(clock.minutes().count()),
                                   static_cast<int>(clock.seconds().count()),
                                   static_cast<int>(clock.subseconds().count()));
  if (length > 0 && static_cast<std::size_t>(length) < sizeof text) {
    line.append(text, static_cast<std::size_t>(length));
  }
}

void append_escaped(std::string& line, std::string_view text) {
  static constexpr char kHexDigits[] = "0123456789ABCDEF";
  for (const char character : text) {
    const auto byte = static_cast<unsigned char>(character);
    switch (byte) {
      case '\n': line += "\\n"; break;
      case '\r': line += "\\r"; break;
      case '\t': line += "\\t"; break;
      case '\\': line += "\\\\"; break;
      default:
        if (byte < 0x20 || byte == 0x7F) {
          line += "\\x";
          line += kHexDigits[byte >> 4];
          line += kHexDigits[byte & 0x0F];
        } else {
          line += character;  // printable ASCII and UTF-8 bytes as they are
        }
    }
  }
}

void writeline(std::string_view level, std::string_view text) noexcept {
  TraceLog& log = tracelog();
  if (!log.open.load(std::memory_order_acquire)) return;
  try {
    std::string line;
    line.reserve(32 + level.size() + text.size() + text.size() / 4);
    append_timestamp(line);
    line += ' ';
    line += level;
    line += ' ';
    append_escaped(line, text);
    line += '\n';

    std::lock_guard guard(log.lock);
    if (log.fd < 0) return;
    // One write() normally takes the whole line; the loop only guards
    // against a short write (a full disk, a signal), still under the lock.
    std::size_t written = 0;
    while (written < line.size()) {
      const ssize_t count = ::write(log.fd, line.data() + written, line.size() - written);
      if (count < 0 && errno == EINTR) continue;
      if (count <= 0) break;  // the log cannot report its own failure
      written += static_cast<std::size_t>(count);
    }
  } catch (...) {
    // Out of memory while building the line: the message is dropped.
  }
}

}  // namespace

void traceloginfo(std::string_view text) noexcept { writeline("INFO", text); }
void tracelogerror(std::string_view text) noexcept { writeline("ERROR", text); }

}  // namespace orvinta

extern "C" int32_t OrvintaLogOpen(const char* path) {
  // The log already open is closed first, also when the new one then fails
  // to open: messages never go on silently to a file the caller replaced.
  OrvintaLogClose();
  if (path == nullptr || *path == '\0') return orvinta::kFileStatusBase + EINVAL;
  orvinta::TraceLog& log = orvinta::tracelog();
  std::lock_guard guard(log.lock);
  const int fd = ::open(path, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NOCTTY, 0666);
  if (fd < 0) return orvinta::kFileStatusBase + errno;
  if (log.fd >= 0) ::close(log.fd);  // a concurrent OrvintaLogOpen got here first
  log.fd = fd;
  log.open.store(true, std::memory_order_release);
  return 0;
}

extern "C" void OrvintaLogClose(void) {
  orvinta::TraceLog& log = orvinta::tracelog();
  std::lock_guard guard(log.lock);
  log.open.store(false, std::memory_order_release);
  if (log.fd >= 0) ::close(log.fd);
  log.fd = -1;
}
