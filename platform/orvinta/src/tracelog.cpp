// SPDX-License-Identifier: BSD-3-Clause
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
// open a log at all: with no log open an information line costs one atomic
// load. An error line is also kept, per thread, as the thread's last error
// (lasterrorline), log or no log: a caller asks for it after its own call
// failed, so it must neither depend on a log nor show another thread's
// error. That copy is made only on the error path.
//
// fork(): the log's lock is taken before fork() and let go after it in parent
// and child, so that a child can log even when another thread was writing a
// line at that moment. The last error needs no such care: it is the thread's
// own, and the child's one thread keeps the copy of the thread that forked.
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
TraceLog& trace_log() {
  static TraceLog* const log = new TraceLog;
  return *log;
}

void lock_log() noexcept { trace_log().lock.lock(); }
// The child's thread is the one that locked it (a plain mutex, so its new
// thread id does not matter).
void unlock_log() noexcept { trace_log().lock.unlock(); }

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
  const int length =
      std::snprintf(text, sizeof text, "%04d-%02u-%02uT%02d:%02d:%02d.%03dZ", static_cast<int>(date.year()),
                    static_cast<unsigned>(date.month()), static_cast<unsigned>(date.day()),
                    static_cast<int>(clock.hours().count()), static_cast<int>(clock.minutes().count()),
                    static_cast<int>(clock.seconds().count()), static_cast<int>(clock.subseconds().count()));
  if (length > 0 && static_cast<std::size_t>(length) < sizeof text) {
    line.append(text, static_cast<std::size_t>(length));
  }
}

// The escaped form of one byte into out (room for 4); returns its length.
std::size_t escape_byte(char character, char* out) noexcept {
  static constexpr char kHexDigits[] = "0123456789ABCDEF";
  const auto byte = static_cast<unsigned char>(character);
  const auto pair = [&](char second) {
    out[0] = '\\';
    out[1] = second;
    return std::size_t{2};
  };
  switch (byte) {
    case '\n': return pair('n');
    case '\r': return pair('r');
    case '\t': return pair('t');
    case '\\': return pair('\\');
    default:
      if (byte < 0x20 || byte == 0x7F) {
        out[0] = '\\';
        out[1] = 'x';
        out[2] = kHexDigits[byte >> 4];
        out[3] = kHexDigits[byte & 0x0F];
        return 4;
      }
      out[0] = character;  // printable ASCII and UTF-8 bytes as they are
      return 1;
  }
}

void append_escaped(std::string& line, std::string_view text) {
  char piece[4];
  for (const char character : text) line.append(piece, escape_byte(character, piece));
}

// The calling thread's last error line, in a fixed buffer: nothing to
// allocate on the error path, and nothing to destroy at exit, so that a line
// written from a static destructor after the thread's own destructors have
// run still finds valid storage.
struct LastError {
  char text[kLastErrorCapacity];
  std::size_t length;
};

LastError& last_error() noexcept {
  thread_local LastError kept{};
  return kept;
}

// Kept as the log would show it, cut after the last whole escape or
// character that fits.
void keep_last_error(std::string_view text) noexcept {
  LastError& kept = last_error();
  kept.length = 0;
  for (std::size_t i = 0; i < text.size();) {
    // One character: an ASCII byte (escaped as in the log), or a UTF-8 lead
    // byte with up to three continuation bytes (kept as they are).
    char piece[4];
    std::size_t size = 0;
    std::size_t next = i + 1;
    if (static_cast<unsigned char>(text[i]) >= 0xC0) {
      while (next < text.size() && next - i < 4 && (static_cast<unsigned char>(text[next]) & 0xC0) == 0x80)
        ++next;
      for (std::size_t k = i; k < next; ++k) piece[size++] = text[k];
    } else {
      size = escape_byte(text[i], piece);
    }
    if (kept.length + size > kLastErrorCapacity) break;
    for (std::size_t k = 0; k < size; ++k) kept.text[kept.length++] = piece[k];
    i = next;
  }
}

void write_line(std::string_view level, std::string_view text) noexcept {
  TraceLog& log = trace_log();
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

void traceloginfo(std::string_view text) noexcept { write_line("INFO", text); }
void tracelogerror(std::string_view text) noexcept {
  keep_last_error(text);
  write_line("ERROR", text);
}

std::string_view lasterrorline() noexcept {
  const LastError& kept = last_error();
  return {kept.text, kept.length};
}

void clearlasterror() noexcept { last_error().length = 0; }

}  // namespace orvinta

extern "C" int32_t OrvintaLogOpen(const char* path) {
  // The log already open is closed first, also when the new one then fails
  // to open: messages never go on silently to a file the caller replaced.
  OrvintaLogClose();
  if (path == nullptr || *path == '\0') return orvinta::kFileStatusBase + EINVAL;
  orvinta::TraceLog& log = orvinta::trace_log();
  std::lock_guard guard(log.lock);
  const int fd = ::open(path, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NOCTTY, 0666);
  if (fd < 0) return orvinta::kFileStatusBase + errno;
  if (log.fd >= 0) ::close(log.fd);  // a concurrent OrvintaLogOpen got here first
  log.fd = fd;
  log.open.store(true, std::memory_order_release);
  return 0;
}

extern "C" void OrvintaLogClose(void) {
  orvinta::TraceLog& log = orvinta::trace_log();
  std::lock_guard guard(log.lock);
  log.open.store(false, std::memory_order_release);
  if (log.fd >= 0) ::close(log.fd);
  log.fd = -1;
}
