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
#include <cerrno>
#include <cstdio>
#include <ctime>
#include <string>

#include <fcntl.h>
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

void append_timestamp(std::string& line) {
  timespec now{};
  clock_gettime(CLOCK_REALTIME, &now);
  std::tm utc{};
  gmtime_r(&now.tv_sec, &utc);
  char text[32];
  const int length = std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02d.%03dZ",
                                   utc.tm_year + 1900, utc.tm_mon + 1, utc.tm_mday, utc.tm_hour,
                                   utc.tm_min, utc.tm_sec, static_cast<int>(now.tv_nsec / 1000000));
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
