// Saving the timing-constants table as a file that the reader loads again.
#include <array>
#include <cerrno>
#include <charconv>
#include <mutex>
#include <new>
#include <span>
#include <string>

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

// Collects whole lines and hands them to the channel a block at a time, one
// call per block instead of one per line (the lines are joined by line
// feeds; the channel ends each call with one). After a failed write nothing
// more is written and the first failure's status is kept.
class LineBlocks {
 public:
  explicit LineBlocks(int32_t channel) : channel_(channel) { block_.reserve(kBlockBytes + kLineReserve); }

  void add(std::string_view line) {
    if (status_ != 0) return;
    if (lines_ > 0) block_ += '\n';
    block_.append(line);
    ++lines_;
    if (block_.size() >= kBlockBytes) flush();
  }

  // Writes what is pending; returns 0 or the first failure's status.
  int32_t finish() {
    flush();
    return status_;
  }

  bool failed() const noexcept { return status_ != 0; }

 private:
  static constexpr std::size_t kBlockBytes = 32 * 1024;
  static constexpr std::size_t kLineReserve = 128;

  void flush() {
    if (status_ == 0 && lines_ > 0) status_ = orvinta::filewriteline(channel_, block_);
    block_.clear();
    lines_ = 0;
  }

  int32_t channel_;
  int32_t status_ = 0;
  std::size_t lines_ = 0;
  std::string block_;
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

// Adds the record lines; stops at the first failed write.
void add_record_lines(LineBlocks& out, std::span<const Tconstrecord> records) {
  for (const Tconstrecord& record : records) {
    if (out.failed()) return;
    const detail::RecordLineResult result = detail::format_record_line(record);
    // A loss is never silent: the line is written as the layout allows and
    // the error line says what a reload will not give back.
    if (result.losses != 0) log_record_losses(record, result);
    out.add(std::string_view(result.line.data(), result.line.size()));
  }
}

}  // namespace

int32_t writetcontofile(int32_t channel) noexcept {
  try {
    // The copy is taken under one reader access; the writes happen after it,
    // so a slow disk or a stalled pipe never holds table writers (and, behind
    // them, every conversion) waiting.
    const std::vector<Tconstrecord> records = tconsnapshot();
    LineBlocks out(channel);
    add_record_lines(out, records);
    return out.finish();
  } catch (const std::bad_alloc&) {
    return kNoMemory;
  }
}

int32_t writetconstrec(int32_t channel) noexcept {
  try {
    LineBlocks out(channel);
    for (int i = 0; i < detail::kLeadingEmptyLines; ++i) out.add("");
    for (std::string_view line : detail::kHeaderLines) out.add(line);
    // One copy decides both the empty-table line and the records, so the
    // body always shows one state of the table.
    const std::vector<Tconstrecord> records = tconsnapshot();
    if (records.empty()) {
      out.add(detail::kEmptyTableLine);
    } else {
      add_record_lines(out, records);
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
