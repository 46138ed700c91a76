// SPDX-License-Identifier: BSD-3-Clause
// Orvinta: the base library of the family.
//
// Services every sibling library leans on:
//  - the trace log: one line per message, "<timestamp> <LEVEL> <text>", where
//    the timestamp is UTC "YYYY-MM-DDTHH:MM:SS.mmmZ" and LEVEL is INFO or
//    ERROR. Control characters and backslashes inside the text are escaped
//    (\n, \r, \t, \\, \xHH) so that no text can forge a log line. Lines from
//    concurrent threads never interleave. With no log open, logging does
//    nothing. The log is opened by the C call OrvintaLogOpen. Each thread
//    keeps the text of the last error line it wrote, log open or not
//    (lasterrorline), so a caller can learn why its own call failed.
//  - numbered file channels: fileopen connects a channel number to a file;
//    the caller then reads or writes it line by line, rewinds and closes it
//    by that number. Failures are reported as kFileStatusBase + errno, a
//    range (100 and above) that never collides with the statuses 1, 2 and -1
//    of the libraries built on this one.
//  - fixed-length text: a field of exactly n characters, text first, blanks
//    after it, no terminator. chararrtostr and strtochararr convert between
//    C character arrays and such fields at a C boundary.
//  - number texts: strtoreal/inputstrtoreal read, fx0toax writes.
//  - named mutexes: one process-wide mutex per name, never destroyed.
//
//   orvinta::traceloginfo("ReadTConstFrFile: Timing File = tcon.dat");
//   auto value = orvinta::strtoreal(" 12.5");        // 12.5
//   std::lock_guard lock(orvinta::namedmutex("cs_card6p"));
#ifndef ORVINTA_ORVINTA_H
#define ORVINTA_ORVINTA_H

#include <stdint.h>

#if defined(__GNUC__) || defined(__clang__)
#define ORVINTA_API __attribute__((visibility("default")))
#else
#define ORVINTA_API
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* OrvintaLogOpen
 * Given:    path  const char*  file to append trace-log lines to (created if
 *                              missing). A log already open is closed first.
 * Returned (function value): 0 on success, else 100 + errno. A null or empty
 *                            path returns 100 + EINVAL. */
ORVINTA_API int32_t OrvintaLogOpen(const char* path);

/* OrvintaLogClose: closes the trace log; later messages are dropped. */
ORVINTA_API void OrvintaLogClose(void);

#ifdef __cplusplus
}  // extern "C"

#include <atomic>
#include <compare>
#include <cstddef>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace orvinta {

// ---- Trace log ------------------------------------------------------------

// Writes text as one information / error line of the trace log.
ORVINTA_API void traceloginfo(std::string_view text) noexcept;
ORVINTA_API void tracelogerror(std::string_view text) noexcept;

// The text of the last error line this thread wrote (escaped as in the log,
// without timestamp and level; at most kLastErrorCapacity bytes, cut at a
// character), whether a log was open or not; empty before the first. The
// view stays valid until this thread writes its next error line or clears
// it. Other threads' errors never show here.
inline constexpr std::size_t kLastErrorCapacity = 2048;
ORVINTA_API std::string_view lasterrorline() noexcept;
// Forgets this thread's last error line (lasterrorline() is then empty).
ORVINTA_API void clearlasterror() noexcept;

// ---- File channels ----------------------------------------------------------

inline constexpr int32_t kFileStatusBase = 100;  // failure = 100 + errno
inline constexpr int32_t kEndOfFile = -1;        // filereadline: no more lines

inline constexpr int32_t kModeWrite = 0;   // create or truncate (see fileclose)
inline constexpr int32_t kModeRead = 1;    // read; regular files only
inline constexpr int32_t kModeAppend = 2;  // append, creating a missing file

// Connects channel to the file named by the text of name (trailing blanks
// dropped). Returns 0, or kFileStatusBase + errno; nothing is opened then.
//  - kModeRead opens only regular files: a directory, FIFO or device gives
//    kFileStatusBase + EINVAL at once, never a hang.
//  - kModeWrite on a regular (or missing) target writes into a temporary
//    file beside it, ".NAME.partial-XXXXXX"; fileclose fsyncs it and renames
//    it over the target (through a symbolic link to the link's target,
//    keeping the target's permissions) only if every write succeeded. An
//    existing target that is not writable is refused with
//    kFileStatusBase + EACCES. A special file (device, pipe) is written in
//    place. A save killed before its rename leaves its temporary behind; the
//    next kModeWrite open of the same target removes such temporaries when
//    they are regular files of this user, unchanged for five minutes and not
//    locked (each save holds an flock on its temporary while it writes).
//  - kModeAppend takes an exclusive flock on the file before its first write
//    and holds it until fileclose or fileabort: appends through other
//    channels and processes that use these channels wait for it (up to 30 s,
//    then their write fails with kFileStatusBase + EWOULDBLOCK), so each
//    append stands in one piece. The lock is advisory: programs that append
//    without flock are not held back. If any write fails, fileclose truncates
//    the file back to its length when the lock was taken, so no partial line
//    is left and no other writer's lines are lost (a file this fileopen
//    created, and no other append wrote to, is removed again).
// A channel already open is closed (as by fileabort) first. readFlag is the
// optional fourth argument of the family's interface (1 when reading); it
// selects nothing more.
ORVINTA_API int32_t fileopen(int32_t channel, std::string_view name, int32_t mode,
                             std::optional<int32_t> readFlag = std::nullopt) noexcept;

// Reads the next line into field: the line without its line ending (a
// trailing CR is dropped as well), truncated to field.size() characters (the
// rest of the line is skipped), the rest of field filled with blanks; NUL
// bytes inside the line are delivered as they are. length receives the
// characters stored. Returns 0, kEndOfFile (length 0), or
// kFileStatusBase + errno on a read error (EBADF: channel not open for
// reading).
ORVINTA_API int32_t filereadline(int32_t channel, std::span<char> field, std::size_t& length) noexcept;

// Reads the whole remaining content of a channel open for reading into
// content (bytes as they are, NULs included). Returns 0 or
// kFileStatusBase + errno (a file above maxBytes gives kFileStatusBase + EFBIG).
ORVINTA_API int32_t filereadall(int32_t channel, std::string& content,
                                std::size_t maxBytes = std::size_t{1} << 30) noexcept;

// What tells one file and one version of it from another: two channels have
// the same file open when device and inode agree, and it was not written in
// between when size, modification and status-change times agree too.
struct FileIdentity {
  uint64_t device = 0;
  uint64_t inode = 0;
  int64_t size = 0;
  int64_t modifiedNanoseconds = 0;
  int64_t changedNanoseconds = 0;
  auto operator<=>(const FileIdentity&) const = default;
};

// The identity of the file open on a channel. Returns 0 or
// kFileStatusBase + errno (EBADF: channel not open).
ORVINTA_API int32_t fileidentity(int32_t channel, FileIdentity& identity) noexcept;

// Writes text followed by a line feed. Returns 0 or kFileStatusBase + errno;
// a failure also marks the channel failed for fileclose.
ORVINTA_API int32_t filewriteline(int32_t channel, std::string_view text) noexcept;

// Writes text as it is, line feeds included: lines a caller has joined
// already go out without a line feed added to them. Returns 0 or
// kFileStatusBase + errno, as filewriteline. On a kModeWrite channel that
// replaces a regular file, a text of 64 KiB or more whose memory starts at
// a 4 KiB boundary, written at a 4 KiB boundary of the file, goes to the
// disk past the page cache in whole 4 KiB blocks (O_DIRECT; the fsync at
// fileclose makes it durable as the rest); where the file system refuses
// that, it is written the usual way.
ORVINTA_API int32_t filewritetext(int32_t channel, std::string_view text) noexcept;

// Positions a channel open for reading at its first line.
ORVINTA_API int32_t filerewind(int32_t channel) noexcept;

// Closes the channel, committing what was written (rename into place for
// kModeWrite). Returns 0, or kFileStatusBase + errno if any write, the fsync,
// the close or the rename failed (the target is then left as it was before
// fileopen, for kModeWrite; for kModeAppend without this append's lines, and
// with those other appends added meanwhile). Closing a channel that is not
// open returns 0.
ORVINTA_API int32_t fileclose(int32_t channel) noexcept;

// Closes the channel discarding what was written (kModeWrite: the target is
// untouched; kModeAppend: this append's lines taken back).
ORVINTA_API void fileabort(int32_t channel) noexcept;

// ---- Fixed-length text ------------------------------------------------------

// The C text at arr read as at most n characters, stopping at the first NUL,
// then padded with blanks to exactly n characters. A null arr gives n blanks.
ORVINTA_API std::string chararrtostr(const char* arr, std::size_t n);

// The same into a field the caller owns, without allocating: at most
// field.size() characters of arr, stopping at the first NUL, then blanks to
// the field's end. A null arr gives a field of blanks.
ORVINTA_API void chararrtostr(const char* arr, std::span<char> field) noexcept;

// Writes exactly n characters into buffer: text, cut or padded with blanks.
// No terminator is written. A null buffer is skipped.
ORVINTA_API void strtochararr(std::string_view text, char* buffer, std::size_t n) noexcept;

// Every blank of text replaced by '0', in place.
ORVINTA_API void blanktozerochar(std::span<char> text) noexcept;

// A copy of text with the ASCII letters a-z in upper case; every other byte
// (also bytes above 127) unchanged, in its column. Independent of locale.
ORVINTA_API std::string touppercase(std::string_view text);

// Writes the characters of text without its blanks, in order, into out, as
// far as out reaches. out is filled with blanks by the caller. Slashes are
// kept.
ORVINTA_API void remspaceslashchars(std::string_view text, std::span<char> out) noexcept;

// The file name a "TIMCON"/"TIMFIL" line gives, as a 512-character field: the
// value after the keyword, after blanks, "=" or ":", optionally quoted ("..."
// or '...'), letter case kept. An absent value gives 512 blanks.
ORVINTA_API std::string getinputfilename(std::string_view line);

// The value of a keyword line (after the keyword, then blanks, "=" or ":"),
// quotes removed, as text of the line's length (padded with blanks).
ORVINTA_API std::string getinputstr(std::string_view line);

// The value of a keyword line read as a real; nullopt if it is not a number.
// A value of blanks only reads as 0.0.
ORVINTA_API std::optional<double> inputstrtoreal(std::string_view line) noexcept;

// The number a short field holds (blanks around it ignored; a field of blanks
// only reads 0.0); nullopt for anything that is not a number. A leading '+'
// and the exponent letters E, e, D and d are accepted; "inf", "nan", text
// after the number and values beyond the largest double give nullopt; a
// value below the smallest double reads as 0.0 (with its sign).
ORVINTA_API std::optional<double> strtoreal(std::string_view field) noexcept;

// Fills field with value as text of exactly field.size() characters, right-
// aligned, which strtoreal reads back: exactly when the shortest exact text
// fits, else as precisely as the width allows, in fixed notation or in
// E-notation with the shortest exponent ("1.2345E5", "-1.2E-300"), whichever
// reads back closer. Asterisks when nothing fits and for NaN and infinities.
// Never writes past the field.
ORVINTA_API void fx0toax(double value, std::span<char> field) noexcept;

// angle reduced to one turn: 0 <= result < 2 pi, also for negative and huge
// angles. NaN and infinities give NaN.
ORVINTA_API double fmod2p(double angle) noexcept;

// Writes the information text of the named library ("<name> <version>
// built <date>") into buffer, blank-padded, NUL-terminated within bufferSize
// (the character at bufferSize - 1 is the NUL; a longer text is cut). Trailing
// blanks of name are dropped. A null buffer or a bufferSize of 0 is skipped.
// The first form gives this library's version and build date; a library of
// the family passes its own with the second.
ORVINTA_API void getsoftwareinfo(std::string_view name, char* buffer, std::size_t bufferSize = 128) noexcept;
ORVINTA_API void getsoftwareinfo(std::string_view name, char* buffer, std::size_t bufferSize,
                                 std::string_view version, std::string_view buildDate) noexcept;

// ---- Named mutexes and atomics ----------------------------------------------

// The process-wide mutex of this name (created on first use, never destroyed).
// Look it up once and keep the reference: the lookup itself takes a lock.
ORVINTA_API std::mutex& namedmutex(std::string_view name);

// The family's atomic 32-bit integer.
using atomic32 = std::atomic<int32_t>;

}  // namespace orvinta

#endif  // __cplusplus
#endif  // ORVINTA_ORVINTA_H
