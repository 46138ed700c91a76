# SPDX-License-Identifier: BSD-3-Clause
# Turns the built-in timing-constants file into C++ source, run as
#   cmake -DTCON_FILE=data/default.tcon -DOUTPUT_SOURCE=... -P embed_builtin_tcon.cmake
# OUTPUT_SOURCE defines the file's bytes for the library (so that it works
# offline and after installation without finding a data file); the library
# hands out its "* import." comment lines itself (vellamor::builtinmetadata).
file(READ "${TCON_FILE}" hex HEX)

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
