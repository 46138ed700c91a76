// SPDX-License-Identifier: BSD-3-Clause
// Saving the timing-constants table as a file that the reader loads again:
// the header block, then one record line per record of one copy of the
// table, formatted straight into the text handed to the channel (the whole
// file in one piece, up to 8 MiB).
#include <algorithm>
#include <array>
#include <cerrno>
#include <charconv>
#include <memory>
#include <mutex>
#include <new>
#include <span>
#include <string>
#include <vector>

#include "common/fixed_text.h"
#include "files/file_channels.h"
#include "files/tcon_record_line.h"
#include "orvinta/orvinta.h"
#include "vellamor/tconfiles.h"

namespace vellamor {

namespace {

using detail::without_trailing_blanks;

constexpr int32_t kNoMemory = orvinta::kFileStatusBase + ENOMEM;

// "TConSaveFile: Error writing timing constants file "x" (status 128)."
void log_save_failure(std::string_view what, std::string_view fileName, int32_t status) noexcept {
  try {
    std::string text = "TConSaveFile: Error ";
    text += what;
    text += " timing constants file \"";
    text += without_trailing_blanks(fileName);
    text += "\" (status ";
    text += std::to_string(status);
    text += ").";
    orvinta::tracelogerror(text);
  } catch (...) {
    orvinta::tracelogerror("TConSaveFile: Error writing timing constants file.");
  }
}

// Text storage starting at a page boundary: the channel writes a large
// text that starts at one past the page cache (see orvinta::filewritetext).
constexpr std::align_val_t kTextAlignment{4096};
struct AlignedTextDelete {
  void operator()(char* text) const noexcept { ::operator delete[](text, kTextAlignment); }
};
using AlignedText = std::unique_ptr<char[], AlignedTextDelete>;

AlignedText new_aligned_text(std::size_t bytes) noexcept {
  return AlignedText(static_cast<char*>(::operator new[](bytes, kTextAlignment, std::nothrow)));
}

// Storage kept from one save for the next: touching fresh memory for the
// table's copy and the text costs a save about as much as formatting them.
// Used only under tcon_file_mutex. A table copy above kKeptRecordBytes is
// given back after the save; the text never grows beyond kMostTextBytes.
struct KeptSaveStorage {
  static constexpr std::size_t kLeastTextBytes = std::size_t{256} * 1024;
  static constexpr std::size_t kMostTextBytes = std::size_t{8} << 20;
  static constexpr std::size_t kLineRoom = 128;  // no line written is longer
  static constexpr std::size_t kKeptRecordBytes = std::size_t{8} << 20;

  AlignedText text;
  std::size_t textBytes = 0;
  std::vector<Tconstrecord> records;

  static KeptSaveStorage& instance() {
    static auto* const kept = new KeptSaveStorage;  // never destroyed: saves may run at exit
    return *kept;
  }

  // Text storage for wanted bytes and the room of a line beyond them (the
  // last line is given room before it is known to be the last), within
  // kLeastTextBytes and kMostTextBytes; short of memory for more, the least
  // will do.
  std::span<char> text_for(std::size_t wanted) {
    const std::size_t bytes = std::clamp(wanted + kLineRoom + 1, kLeastTextBytes, kMostTextBytes);
    if (textBytes < bytes) {
      if (AlignedText larger = new_aligned_text(bytes); larger != nullptr) {
        text = std::move(larger);
        textBytes = bytes;
      } else if (textBytes < kLeastTextBytes) {
        AlignedText least = new_aligned_text(kLeastTextBytes);
        if (least == nullptr) throw std::bad_alloc();
        text = std::move(least);
        textBytes = kLeastTextBytes;
      }
    }
    return {text.get(), textBytes};
  }
};

constexpr bool every_line_fits_the_room() noexcept {
  for (const std::size_t length : detail::kHeaderLineLengths) {
    if (length > KeptSaveStorage::kLineRoom) return false;
  }
  return detail::kEmptyTableLine.size() <= KeptSaveStorage::kLineRoom &&
         detail::kRecordLineLength <= KeptSaveStorage::kLineRoom;
}
static_assert(every_line_fits_the_room());

// The table's copy for one save, taken into the kept storage.
class TableCopy {
 public:
  TableCopy() : records_(KeptSaveStorage::instance().records) { tconsnapshot(records_); }
  ~TableCopy() {
    if (records_.capacity() * sizeof(Tconstrecord) > KeptSaveStorage::kKeptRecordBytes) {
      std::vector<Tconstrecord>().swap(records_);
    }
  }
  TableCopy(const TableCopy&) = delete;
  TableCopy& operator=(const TableCopy&) = delete;
  std::span<const Tconstrecord> records() const noexcept { return records_; }

 private:
  std::vector<Tconstrecord>& records_;
};

// The bytes of the header block and of the lines of records: what the text
// storage is sized to, so that a file of up to kMostTextBytes goes to the
// channel in one piece, as one write.
constexpr std::size_t header_bytes() noexcept {
  std::size_t bytes = detail::kLeadingEmptyLines;
  for (const std::size_t length : detail::kHeaderLineLengths) bytes += length + 1;
  return bytes;
}
constexpr std::size_t text_bytes(std::size_t records) noexcept {
  return header_bytes() + std::max<std::size_t>(records * detail::RecordLineWriter::kLineBytes,
                                                detail::kEmptyTableLine.size() + 1);
}

// Collects whole lines, each with its line feed, and hands them to the
// channel as they are when the storage is full and at the end: the whole
// file at once when it fits, since the kernel does the least work per byte
// for one large write. Record lines are formatted in place. After a failed
// write nothing more is written and the first failure's status is kept.
class LineChunks {
 public:
  LineChunks(int32_t channel, std::size_t expectedBytes)
      : channel_(channel), text_(KeptSaveStorage::instance().text_for(expectedBytes)) {}

  void add(std::string_view line) { std::copy(line.begin(), line.end(), room_for(line.size())); }

  // Room for a line of length characters (at most kLineRoom, which every
  // line written keeps to) for the caller to fill; its line feed follows.
  char* room_for(std::size_t length) {
    if (text_.size() - size_ < KeptSaveStorage::kLineRoom + 1) flush();
    char* const line = text_.data() + size_;
    line[length] = '\n';
    size_ += length + 1;
    return line;
  }

  // How many record lines, with their line feeds, fit the storage (at
  // least one: what is pending is written first where none would).
  std::size_t lines_with_room() {
    constexpr std::size_t kLineBytes = detail::RecordLineWriter::kLineBytes;
    if (text_.size() - size_ < kLineBytes) flush();
    return (text_.size() - size_) / kLineBytes;
  }

  // Room for count record lines with their line feeds, for the caller to
  // fill; count is at most lines_with_room().
  char* room_for_lines(std::size_t count) {
    char* const lines = text_.data() + size_;
    size_ += count * detail::RecordLineWriter::kLineBytes;
    return lines;
  }

  // Writes what is pending; returns 0 or the first failure's status.
  int32_t finish() {
    flush();
    return status_;
  }

  bool failed() const noexcept { return status_ != 0; }

 private:
  void flush() {
    if (status_ == 0 && size_ > 0)
      status_ = orvinta::filewritetext(channel_, std::string_view(text_.data(), size_));
    size_ = 0;
  }

  int32_t channel_;
  std::span<char> text_;
  int32_t status_ = 0;
  std::size_t size_ = 0;
};

void log_record_losses(const Tconstrecord& record, const detail::RecordLineResult& result) {
  std::string text = "writetcontofile: Record at ds50 ";
  std::array<char, 32> epoch{};
  const auto [end, error] = std::to_chars(epoch.data(), epoch.data() + epoch.size(), record.ds50UTC);
  if (error == std::errc{}) text.append(epoch.data(), end);
  text += " not written exactly: ";
  text += detail::describe_record_losses(record, result);
  text += '.';
  orvinta::tracelogerror(text);
}

// Adds the record lines, as many at a time as the text storage holds;
// stops at the first failed write.
void add_record_lines(LineChunks& out, std::span<const Tconstrecord> records) {
  using detail::RecordLineWriter;
  // A loss is never silent: the line is written as the layout allows and
  // the error line says what a reload will not give back.
  const RecordLineWriter::LossReport report = [](void* context, std::size_t index, uint32_t) {
    const Tconstrecord& record = (*static_cast<std::span<const Tconstrecord>*>(context))[index];
    log_record_losses(record, detail::format_record_line(record));
  };
  RecordLineWriter writer;
  while (!records.empty() && !out.failed()) {
    std::span<const Tconstrecord> part = records.first(std::min(records.size(), out.lines_with_room()));
    writer.write_lines(part, out.room_for_lines(part.size()), report, &part);
    records = records.subspan(part.size());
  }
}

}  // namespace

int32_t writetcontofile(int32_t channel) noexcept {
  try {
    // The copy is taken under one reader access; the writes happen after it,
    // so a slow disk or a stalled pipe never holds table writers (and, behind
    // them, every conversion) waiting.
    std::lock_guard lock(detail::tcon_file_mutex());
    const TableCopy table;
    LineChunks out(channel, table.records().size() * detail::RecordLineWriter::kLineBytes);
    add_record_lines(out, table.records());
    return out.finish();
  } catch (const std::bad_alloc&) {
    return kNoMemory;
  }
}

int32_t writetconstrec(int32_t channel) noexcept {
  try {
    std::lock_guard lock(detail::tcon_file_mutex());
    // One copy decides both the empty-table line and the records, so the
    // body always shows one state of the table.
    const TableCopy table;
    LineChunks out(channel, text_bytes(table.records().size()));
    for (int i = 0; i < detail::kLeadingEmptyLines; ++i) out.add("");
    for (std::string_view line : detail::kHeaderLines) out.add(line);
    if (table.records().empty()) {
      out.add(detail::kEmptyTableLine);
    } else {
      add_record_lines(out, table.records());
    }
    return out.finish();
  } catch (const std::bad_alloc&) {
    return kNoMemory;
  }
}

int32_t tconsavefile(std::string_view fileName, int32_t saveMode, int32_t saveForm) noexcept {
  // The save channel is a fixed number: two saves at once would write into
  // each other's file.
  std::lock_guard lock(detail::tcon_file_mutex());
  const int32_t mode = saveMode == 0 ? orvinta::kModeWrite : orvinta::kModeAppend;
  if (const int32_t opened = orvinta::fileopen(detail::kSaveChannel, fileName, mode); opened != 0) {
    return opened;
  }
  if (saveForm != 0) {
    // Nothing is to be written. Closing would commit an empty replacement
    // (or leave a created file behind); discarding leaves the file as it was.
    orvinta::fileabort(detail::kSaveChannel);
    return 0;
  }
  if (const int32_t written = writetconstrec(detail::kSaveChannel); written != 0) {
    orvinta::fileabort(detail::kSaveChannel);
    log_save_failure("writing", fileName, written);
    return written;
  }
  if (const int32_t closed = orvinta::fileclose(detail::kSaveChannel); closed != 0) {
    log_save_failure("closing", fileName, closed);
    return closed;
  }
  return 0;
}

}  // namespace vellamor
