// SPDX-License-Identifier: BSD-3-Clause
// The file reader on a text already in memory (the built-in timing
// constants): the same scan and application as a file load, no file of its
// own.
#ifndef VELLAMOR_SRC_FILES_READER_TEXT_H
#define VELLAMOR_SRC_FILES_READER_TEXT_H

#include <cstdint>
#include <string_view>

#include "vellamor/export.h"

namespace vellamor::detail {

// Loads the files the text's "TIMCON"/"TIMFIL" lines name, then its records
// and 6P lines, serialised with every other load and save. Status as
// ReadTConstFrFile: 0, 2 for a record line that cannot be read or one that
// ends the text without a line feed, or the status of opening a referenced
// file.
VELLAMOR_API int32_t read_tcon_text(std::string_view content);

}  // namespace vellamor::detail

#endif  // VELLAMOR_SRC_FILES_READER_TEXT_H
