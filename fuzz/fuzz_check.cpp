// SPDX-License-Identifier: BSD-3-Clause
// Fuzz target: the validator of `vellamor check` on arbitrary file contents,
// and the two forms in which the command shows outside text. The input is
// the file "main.tcon" (in a private directory, so that "TIMFIL main.tcon"
// finds it; inputs whose reference lines hold a "/" are passed over).
//
// What must hold:
//  - the checker and the library's reader agree on whether the file loads:
//    the checker finds a problem that stops a load exactly when TConLoadFile
//    fails, and the first such problem is on a record line (status 2) or a
//    reference line (a file status), as the load's status says;
//  - the problems handed to the sink are those the collecting form gives,
//    each on a line the text has (or a line of the referenced file);
//  - valid_utf8 gives text every UTF-8 decoder reads (an independent decoder
//    below), the same text for valid UTF-8, and is idempotent; printable
//    gives text without C0, DEL or C1 controls, unchanged for valid UTF-8
//    without them.
#include <cstddef>
#include <cstdint>
#include <fstream>
#include <string>
#include <string_view>

#include "check.h"
#include "fuzz_checks.h"
#include "fuzz_private_directory.h"
#include "fuzz_text_lines.h"
#include "orvinta/orvinta.h"
#include "text_output.h"
#include "vellamor/vellamor.h"

namespace {

// Decodes UTF-8 by the table of RFC 3629, section 4 (the byte ranges of each
// well-formed sequence); false at the first ill-formed one. controls counts
// C0, DEL and C1 characters.
bool well_formed_utf8(std::string_view text, std::size_t& controls) {
  controls = 0;
  const auto in = [](unsigned char byte, unsigned low, unsigned high) { return byte >= low && byte <= high; };
  for (std::size_t i = 0; i < text.size();) {
    const auto b = [&](std::size_t k) {
      return static_cast<unsigned char>(i + k < text.size() ? text[i + k] : 0);
    };
    std::size_t length = 0;
    if (b(0) <= 0x7F) {
      length = 1;
      controls += b(0) < 0x20 || b(0) == 0x7F;
    } else if (in(b(0), 0xC2, 0xDF) && in(b(1), 0x80, 0xBF)) {
      length = 2;
      controls += b(0) == 0xC2 && b(1) <= 0x9F;
    } else if ((b(0) == 0xE0 && in(b(1), 0xA0, 0xBF)) || (in(b(0), 0xE1, 0xEC) && in(b(1), 0x80, 0xBF)) ||
               (b(0) == 0xED && in(b(1), 0x80, 0x9F)) || (in(b(0), 0xEE, 0xEF) && in(b(1), 0x80, 0xBF))) {
      if (!in(b(2), 0x80, 0xBF)) return false;
      length = 3;
    } else if ((b(0) == 0xF0 && in(b(1), 0x90, 0xBF)) || (in(b(0), 0xF1, 0xF3) && in(b(1), 0x80, 0xBF)) ||
               (b(0) == 0xF4 && in(b(1), 0x80, 0x8F))) {
      if (!in(b(2), 0x80, 0xBF) || !in(b(3), 0x80, 0xBF)) return false;
      length = 4;
    } else {
      return false;
    }
    if (i + length > text.size()) return false;
    i += length;
  }
  return true;
}

void check_output_forms(std::string_view text) {
  namespace cli = vellamor::cli;
  std::size_t controls = 0;
  const std::string valid = cli::valid_utf8(text);
  FUZZ_CHECK(well_formed_utf8(valid, controls));
  FUZZ_CHECK(cli::valid_utf8(valid) == valid);
  const bool wasValid = well_formed_utf8(text, controls);
  FUZZ_CHECK(wasValid == (valid == text));
  const std::string shown = cli::printable(text);
  std::size_t shownControls = 0;
  FUZZ_CHECK(well_formed_utf8(shown, shownControls) && shownControls == 0);
  if (wasValid && controls == 0) FUZZ_CHECK(shown == text);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  vellamor_fuzz::PrivateDirectory::create();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  namespace cli = vellamor::cli;
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  check_output_forms(text);
  const auto lines = vellamor_fuzz::lines_of(text);
  for (std::string_view line : lines) {
    const std::string keyword = orvinta::touppercase(line.substr(0, 6));
    if ((keyword == "TIMFIL" || keyword == "TIMCON") && line.find('/') != std::string_view::npos) return 0;
  }

  const vellamor_fuzz::PrivateDirectory inside;
  {
    std::ofstream out("main.tcon", std::ios::binary | std::ios::trunc);
    out.write(text.data(), static_cast<std::streamsize>(text.size()));
  }
  std::size_t streamed = 0;
  cli::check_timing_constants(text, "main.tcon", [&](const cli::CheckProblem& problem) {
    ++streamed;
    FUZZ_CHECK(problem.line >= 1 && !problem.message.empty());
    FUZZ_CHECK(problem.file != "main.tcon" || static_cast<std::size_t>(problem.line) <= lines.size());
  });
  const cli::CheckReport report = cli::check_timing_constants(text, "main.tcon");
  FUZZ_CHECK(report.problems.size() == streamed);

  TConRemoveAll();
  const int32_t status = TConLoadFile("main.tcon");
  TConRemoveAll();
  const auto failure = cli::first_load_failure(text, "main.tcon");
  FUZZ_CHECK(failure.has_value() == (status != 0));
  if (failure && !failure->referenced) FUZZ_CHECK(status == 2);
  return 0;
}
