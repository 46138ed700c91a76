# Turns the built-in timing-constants file into C++ source, run as
#   cmake -DTCON_FILE=data/default.tcon -DOUTPUT_SOURCE=... -DOUTPUT_HEADER=... -P embed_builtin_tcon.cmake
# OUTPUT_SOURCE defines the file's bytes for the library (so that it works
# offline and after installation without finding a data file);
# OUTPUT_HEADER holds the file's "* import." comment lines for the command,
# which reports the leap-second list's expiry and the last EOP day from them.
file(READ "${TCON_FILE}" hex HEX)
file(STRINGS "${TCON_FILE}" metadata_lines REGEX "^\\* import\\.")

string(LENGTH "${hex}" hex_length)
math(EXPR byte_count "${hex_length} / 2")
# 0x.., bytes, 24 to a line.
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
string(REGEX REPLACE "((0x..,){24})" "\\1\n" bytes "${bytes}")

file(WRITE "${OUTPUT_SOURCE}"
"// Generated from data/default.tcon by cmake/embed_builtin_tcon.cmake: do not edit.
#include \"files/builtin_tcon.h\"

namespace vellamor::detail {

// One byte more than the text, so that an empty text is a valid array.
const unsigned char kBuiltinTconText[] = {
${bytes}0x00};
const std::size_t kBuiltinTconSize = ${byte_count};

}  // namespace vellamor::detail
")

set(metadata_text "")
foreach(line IN LISTS metadata_lines)
  string(REPLACE "\\" "\\\\" line "${line}")
  string(REPLACE "\"" "\\\"" line "${line}")
  string(APPEND metadata_text "    \"${line}\\n\"\n")
endforeach()
file(WRITE "${OUTPUT_HEADER}"
"// Generated from data/default.tcon by cmake/embed_builtin_tcon.cmake: do not edit.
// The importer's comment lines of the built-in timing constants.
#ifndef VELLAMOR_BUILTIN_METADATA_H
#define VELLAMOR_BUILTIN_METADATA_H

#include <string_view>

namespace vellamor::cli {

inline constexpr std::string_view kBuiltinMetadataText =
    \"\"
${metadata_text};

}  // namespace vellamor::cli

#endif  // VELLAMOR_BUILTIN_METADATA_H
")
