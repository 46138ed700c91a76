// SPDX-License-Identifier: BSD-3-Clause
// Every C export against bad input: NaN, infinities, huge values, -0.0 and
// denormals for every double argument; the int32 limits for every int32
// argument; texts without terminator (heap blocks of exactly their length, so
// AddressSanitizer reports any read past them), empty, blank, overlong, with
// bytes above 127 and control bytes; null for every pointer argument.
//
// One table: each row names an export, the arguments and the table state it
// is called in, and the outputs it must give, rendered as text (doubles to 12
// significant digits, "nan", "inf", "-0"; texts between bars, bytes outside
// printable ASCII as \xNN; a skipped null output as "-"). A sweep row lists
// the result for each bad value of one argument in turn.
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "palundra/palundra.h"
#include "support/test_support.h"
#include "vellamor/tcon.h"
#include "vellamor/vellamor.h"

namespace {

// NaN compares unequal even to itself, so an EXPECT_EQ on doubles could never pass for it. Results
// are therefore rendered to text first, where "nan" equals "nan".
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();
// The smallest positive subnormal, shown as 4.94065645841e-324. Multiplying it by 0.001 rounds to
// zero, which is why the rate sweep of TConAddOne expects "0" in this place.
constexpr double kDenormal = std::numeric_limits<double>::denorm_min();
// Below the smallest normal double (about 2.2e-308), so it is subnormal, but large enough to
// survive scaling: times 0.001 it is still -2.22507385852e-313 in the rate sweeps.
constexpr double kNegativeDenormal = -2.2250738585072e-310;
constexpr int32_t kMin32 = std::numeric_limits<int32_t>::min();
constexpr int32_t kMax32 = std::numeric_limits<int32_t>::max();

// The values every double argument is swept over, in this order.
constexpr double kBadDoubles[] = {kNaN, kInf, -kInf, 1e300, -1e300, -0.0, kDenormal, kNegativeDenormal};
// Each double sweep row must list this many results, in the order of the array. Adding a value to
// the array means adding a result at the same place in all those rows, or the size check in the
// test stops the run.
constexpr std::size_t kBadDoubleCount = std::size(kBadDoubles);
// The values every int32 argument is swept over, in this order.
constexpr int32_t kBadInts[] = {kMin32, -1, 0, kMax32};
// The same tie holds for the int32 sweeps: four values, so four expected results a row.
constexpr std::size_t kBadIntCount = std::size(kBadInts);

// ---- Rendering ----

std::string show(double value) {
  // NaN and the infinities get fixed words here, so the expected texts depend neither on how the C
  // library spells them nor on the sign bit of a NaN.
  if (std::isnan(value)) return "nan";
  if (std::isinf(value)) return value > 0 ? "inf" : "-inf";
  // Both zeros compare equal to 0.0, so the sign bit has to tell them apart. Subnormals do not
  // equal 0.0 and go on to the number format below.
  if (value == 0.0) return std::signbit(value) ? "-0" : "0";
  // The longest output of %.12g is 19 characters: sign, digit, point, eleven digits, "e", sign and
  // three exponent digits. With the NUL that makes 20, so 40 cannot be exceeded.
  char text[40];
  // Twelve digits hide rounding in the last bits while keeping real differences: an hour of -1 on
  // 27029 gives 27029 - 1/24, shown as 27028.9583333.
  std::snprintf(text, sizeof text, "%.12g", value);
  return text;
}

// Chosen for an exact int32_t. Another integer type, such as size_t, would be ambiguous between
// this overload and the double one, so counts go through std::to_string before they are rendered.
std::string show(int32_t value) { return std::to_string(value); }

// A file status: 0, 2, or 100 + the errno name.
std::string show_status(int32_t status) {
  // clang-format off
  static const std::pair<int, const char*> kNames[] = {
      {ENOENT, "ENOENT"}, {EISDIR, "EISDIR"}, {ENAMETOOLONG, "ENAMETOOLONG"}, {EINVAL, "EINVAL"},
      {EACCES, "EACCES"}, {ENOTDIR, "ENOTDIR"}};
  // Names stand in for numbers because errno values differ between platforms. ENOENT is 2 on
  // Linux, so a status of 102 there becomes "100+ENOENT", and the same expected text holds
  // elsewhere.
  for (const auto& [number, name] : kNames) {
    if (status == 100 + number) return std::string("100+") + name;
  }
  // Plain statuses such as 0 and 2 end up here, and so does 100 plus an errno that is not in the
  // list; the raw number then shows in the failure message.
  return std::to_string(status);
}

// Bytes outside printable ASCII (and the bar and backslash) as \xNN.
std::string escaped(const char* text, std::size_t n) {
  std::string result;
  for (std::size_t k = 0; k < n; ++k) {
    // Plain char may be signed. Without the cast 0xFF would be -1, would pass as a negative int to
    // the format below, and would not print as two hex digits.
    const auto byte = static_cast<unsigned char>(text[k]);
    // The bar and the backslash are escaped too, since the bar marks the ends of a shown text and
    // the backslash starts an escape. That way two different byte sequences cannot render alike.
    if (byte >= 0x20 && byte < 0x7f && byte != '|' && byte != '\\') {
      result += static_cast<char>(byte);
    } else {
      char code[8];
      // One escaped byte takes four characters and a NUL, for example \xC3, so eight are enough.
      std::snprintf(code, sizeof code, "\\x%02X", byte);
      result += code;
    }
  }
  return result;
}

// inner between left and right. Appended rather than "left" + std::string&&,
// on which GCC 12 at -O3 (Release) gives a false -Wrestrict warning.
std::string enclosed(std::string_view left, const std::string& inner, std::string_view right) {
  std::string result(left);
  result += inner;
  result += right;
  return result;
}

// Works by count and not by terminator, so it can show a block that has no NUL. A NUL inside the
// range comes out as \x00 and is not taken for the end.
std::string show_text(const char* text, std::size_t n) { return enclosed("|", escaped(text, n), "|"); }

// Joins rendered values with blanks.
class Render {
 public:
  // The branch is picked at compile time. A string literal arrives as a char array, which converts
  // to const char*; std::string does not convert, so it needs its own branch. Everything else must
  // have a show() overload, or the code does not compile.
  template <typename T>
  Render& operator<<(const T& value) {
    // The blank goes before each value except the first, so the result has no trailing blank to
    // allow for in the expected texts.
    if (!text_.empty()) text_ += ' ';
    if constexpr (std::is_same_v<T, std::string>) {
      text_ += value;
    } else if constexpr (std::is_convertible_v<T, const char*>) {
      text_ += value;
    } else {
      text_ += show(value);
    }
    return *this;
  }
  // An output: its value, or "-" when it was passed as null.
  template <typename T>
  Render& out(const T* pointer) {
    // The pointer must be the same one the export was given. An output that was passed but not
    // written shows the -99 the probe put there, which differs from the "-" of a null.
    return pointer == nullptr ? (*this << "-") : (*this << *pointer);
  }
  std::string str() const { return text_; }

 private:
  std::string text_;
};

// ---- Arguments ----

enum class TableState { kEmpty, kThreeRecords };

// A text argument as the caller hands it over.
struct Text {
  // kAbsent is for exports without a text argument, kNull for a row that passes null on purpose.
  // CallerText gives a null pointer for both; only describe() tells them apart.
  enum Kind { kAbsent, kNull, kExact, kTerminated } kind = kAbsent;
  std::string bytes{};  // kExact: a heap block of exactly these bytes; kTerminated: these and a NUL
};

Text null_text() { return {Text::kNull, {}}; }
// A std::string made from a bare literal stops at its first NUL. Rows with an embedded NUL
// therefore build the string with an explicit length, such as 20 for "95123", a NUL, "junk" and
// ten blanks.
Text exact(std::string bytes) { return {Text::kExact, std::move(bytes)}; }
Text terminated(std::string bytes) { return {Text::kTerminated, std::move(bytes)}; }

// A caller's text in its own heap block, freed after the call.
class CallerText {
 public:
  // For kAbsent and kNull nothing is allocated, so get() returns null and the export sees a null
  // argument.
  explicit CallerText(const Text& text) {
    if (text.kind == Text::kExact || text.kind == Text::kTerminated) {
      // A terminated text takes one byte more than its characters. An exact one takes no more than
      // them, so a read just past the last character leaves the heap block, where AddressSanitizer
      // can see it.
      const std::size_t size = text.bytes.size() + (text.kind == Text::kTerminated ? 1 : 0);
      // The size is at least 1, so an exact text without characters still has a block, holding one
      // zeroed byte.
      block_ = std::make_unique<char[]>(std::max<std::size_t>(size, 1));
      std::memcpy(block_.get(), text.bytes.data(), text.bytes.size());
      // The terminator goes into the extra byte at the end. NULs within the text were already
      // copied as they are, so the export may meet an earlier one first.
      if (text.kind == Text::kTerminated) block_[text.bytes.size()] = '\0';
    }
  }
  // The pointer is valid as long as this object lives. Each probe keeps the object in a named
  // local, so the block outlasts the call to the export.
  const char* get() const { return block_.get(); }

 private:
  std::unique_ptr<char[]> block_;
};

// An output buffer of exactly n characters on the heap, filled with '#' so
// that unwritten columns show; null when the row asks for a null output.
class CallerBuffer {
 public:
  // The length is kept beside the block because shown() has to render every column, including
  // those the export left alone. A write at index n would land outside the allocation.
  CallerBuffer(std::size_t n, bool null) : n_(n) {
    if (!null) {
      block_ = std::make_unique<char[]>(n);
      std::memset(block_.get(), '#', n);
    }
  }
  char* get() { return block_.get(); }
  // All n columns are shown, without looking for a terminator. For UTCToDTG20 the row expects
  // exactly twenty characters between the bars, so a NUL written among them would show as \x00 and
  // fail.
  std::string shown() const { return block_ ? show_text(block_.get(), n_) : "-"; }

 private:
  std::size_t n_;
  std::unique_ptr<char[]> block_;
};

// The double and int32 arguments are numbered separately: for YrDaysToUTC the year is i[0] and the
// day d[0]. Rows fill this with designated initialisers, which must follow the order of
// declaration, so moving a field breaks the rows that name it out of order.
struct Args {
  std::vector<double> d{};   // double arguments, in order
  std::vector<int32_t> i{};  // int32 arguments, in order
  Text text{};               // the text argument, if the export has one
  unsigned nulls = 0;        // bit k: pointer (output) argument k is null
  TableState table = TableState::kEmpty;
};

// Builds the argument list for failure messages; no expected result depends on it. In the test it
// gets the arguments after the bad value has been put in, so the message names the value that
// failed.
std::string describe(const Args& args) {
  std::string text = "(";
  for (double value : args.d) text += " d=" + show(value);
  for (int32_t value : args.i) text += " i=" + show(value);
  switch (args.text.kind) {
    case Text::kAbsent: break;
    case Text::kNull: text += " text=null"; break;
    case Text::kExact:
      // The real length goes in the brackets, but at most the first 40 bytes are shown. A name
      // padded to 512 thus reads as exact[512] with a short sample instead of filling the screen.
      text += " text=exact[" + std::to_string(args.text.bytes.size()) + "]" +
              show_text(args.text.bytes.data(), std::min<std::size_t>(args.text.bytes.size(), 40));
      break;
    case Text::kTerminated:
      text += " text=cstr[" + std::to_string(args.text.bytes.size()) + "]" +
              show_text(args.text.bytes.data(), std::min<std::size_t>(args.text.bytes.size(), 40));
      break;
  }
  // The mask is printed in decimal, so a row written with 0b10101 appears as nulls=21.
  if (args.nulls != 0) text += " nulls=" + std::to_string(args.nulls);
  if (args.table == TableState::kThreeRecords) text += " table=three-records";
  return text + " )";
}

// Bit 0 belongs to the first output. With nulls = 5, binary 101, outputs 0 and 2 are null and
// output 1 is real, so TConTimeSpan on three records gives "- 2192 -".
bool is_null(const Args& args, int k) { return (args.nulls >> k) & 1u; }

// Used twice for each output: once to make the argument for the export and once to render it. Both
// uses must name the same k and the same variable, or the text would show a value the export was
// not asked for.
template <typename T>
T* maybe(const Args& args, int k, T& storage) {
  return is_null(args, k) ? nullptr : &storage;
}

// An index past the end of the list reads as 0, so a row may leave out arguments that do not
// matter. A sweep is stricter: the test writes the bad value with at(), which throws when the row
// has no entry at that position.
double d(const Args& args, std::size_t k) { return k < args.d.size() ? args.d[k] : 0.0; }
int32_t i(const Args& args, std::size_t k) { return k < args.i.size() ? args.i[k] : 0; }

// The table as text: each record's six fields (the rate in s/day).
std::string show_table() {
  // Reads the stored records through the C++ snapshot and not through a C export, so a row shows
  // what the table holds. The rate appears in s/day here: 1.5 passed to TConAddOne shows as
  // 0.0015.
  Render render;
  const auto records = vellamor::tconsnapshot();
  render << ("n=" + std::to_string(records.size()));
  for (const auto& r : records) {
    // operator<< returns a reference to the temporary Render, which dies at the end of this
    // statement. Storing the result by value copies it in time; a reference here would dangle.
    const Render fields = Render() << r.ds50UTC << r.taiMinusUTC << r.ut1MinusUTC << r.ut1Rate << r.polarX
                                   << r.polarY;
    render << enclosed("[", fields.str(), "]");
  }
  return render.str();
}

// ---- Probes: call one export with a row's arguments, render what it gave ----

using Probe = std::string (*)(const Args&);

// Since C++17 the operands of << are evaluated from left to right, so the export runs before the
// table is read. The row starts with three records and expects all three afterwards.
std::string vellamor_init(const Args&) { return (Render() << VellamorInit() << show_table()).str(); }

std::string vellamor_get_info(const Args& args) {
  CallerBuffer info(128, is_null(args, 0));
  VellamorGetInfo(info.get());
  if (info.get() == nullptr) return "-";
  // The text names the library; the rest of the 128 is blanks, then the NUL.
  const std::string_view text(info.get(), 128);
  // The view needs its explicit length of 2, because built from the literal alone it would stop
  // before the NUL and hold a single blank.
  const auto end = text.find_last_not_of(std::string_view(" \0", 2));
  // After the last real character there must be blanks up to index 126 and a NUL at 127. A NUL
  // among the blanks counts as bad padding. If the buffer held nothing but blanks and NULs, end
  // would be npos and end + 1 would wrap to 0, so the check would cover the range from the start.
  const bool padded = text[127] == '\0' && text.substr(end + 1, 127 - end - 1).find_first_not_of(' ') ==
                                               std::string_view::npos;
  // Nine characters are "Vellamor" and the blank after it, which gives "Vellamor ... padded
  // NUL@127". What follows the name is left out, so that text can change without touching the row.
  return std::string(text.substr(0, 9)) + (padded ? "... padded NUL@127" : "... BAD PADDING");
}

// The outputs start at -99, a value no row expects, so one the export failed to write shows at
// once. For 27029.5 the year is 2024 and the day 1.5, since days count from 1 and 27028 is day 0.
std::string utc_to_yr_days(const Args& args) {
  int32_t year = -99;
  double day = -99.0;
  UTCToYrDays(d(args, 0), maybe(args, 0, year), maybe(args, 1, day));
  return (Render().out(maybe(args, 0, year)).out(maybe(args, 1, day))).str();
}

// Small years go through a window: year 0 with day 1 gives 18263, which is 2000 January 1, and
// year -1 gives 17898, 365 days earlier.
std::string yr_days_to_utc(const Args& args) { return (Render() << YrDaysToUTC(i(args, 0), d(args, 0))).str(); }

// Mask 0b10101 nulls year, hour and second, and its complement nulls day and minute. The two rows
// for 27154.67161909722 therefore check each output once beside null neighbours: "- 126 - 7 -" and
// "2024 - 16 - 7.889999666".
std::string utc_to_time_comps1(const Args& args) {
  int32_t year = -99, day = -99, hour = -99, minute = -99;
  double second = -99.0;
  UTCToTimeComps1(d(args, 0), maybe(args, 0, year), maybe(args, 1, day), maybe(args, 2, hour),
                  maybe(args, 3, minute), maybe(args, 4, second));
  return Render()
      .out(maybe(args, 0, year))
      .out(maybe(args, 1, day))
      .out(maybe(args, 2, hour))
      .out(maybe(args, 3, minute))
      .out(maybe(args, 4, second))
      .str();
}

// The integers are year, day, hour and minute in that order, and the seconds are the double.
// Fields out of range carry over instead of being refused: INT32_MAX minutes are 2147483647 / 1440
// = 1491308.08819 days, and on 27029 that gives 1518337.08819.
std::string time_comps1_to_utc(const Args& args) {
  return (Render() << TimeComps1ToUTC(i(args, 0), i(args, 1), i(args, 2), i(args, 3), d(args, 0))).str();
}

// The month comes in as output 1, so day, hour, minute and second sit one bit higher than in the
// probe above, and the mask for all outputs null is 63 instead of 31.
std::string utc_to_time_comps2(const Args& args) {
  int32_t year = -99, month = -99, day = -99, hour = -99, minute = -99;
  double second = -99.0;
  UTCToTimeComps2(d(args, 0), maybe(args, 0, year), maybe(args, 1, month), maybe(args, 2, day),
                  maybe(args, 3, hour), maybe(args, 4, minute), maybe(args, 5, second));
  return Render()
      .out(maybe(args, 0, year))
      .out(maybe(args, 1, month))
      .out(maybe(args, 2, day))
      .out(maybe(args, 3, hour))
      .out(maybe(args, 4, minute))
      .out(maybe(args, 5, second))
      .str();
}

// Month and day are treated differently. The swept months all give 0, while day 0 of March 2024
// gives 27088, the day before March 1, and day -1 gives 27087. INT32_MAX as the day gives 0 again.
std::string time_comps2_to_utc(const Args& args) {
  return (Render() << TimeComps2ToUTC(i(args, 0), i(args, 1), i(args, 2), i(args, 3), i(args, 4), d(args, 0)))
      .str();
}

// The width and the export are template parameters so that each instantiation is a plain function
// that fits Probe. N must be the number of characters the export writes, because the buffer has no
// room beyond it.
template <std::size_t N, void (*Export)(double, char*)>
std::string utc_to_dtg(const Args& args) {
  CallerBuffer dtg(N, is_null(args, 0));
  Export(d(args, 0), dtg.get());
  return dtg.shown();
}

// Each exact text in these rows is 20 bytes long, so reading a 21st leaves the heap block. Texts
// that are null, blank or unreadable are expected to give 0, whereas 1995 day 123 at noon gives
// 16559.5.
std::string dtg_to_utc(const Args& args) {
  const CallerText dtg(args.text);
  return (Render() << DTGToUTC(dtg.get())).str();
}

// i0 selects the handle: 0 gives the null handle, 4 and 5 the FK4/FK5 sets.
std::string theta_grnwch(const Args& args) {
  // Stays 0, the null handle, unless the row asks for a set. The null handle must give NaN even
  // for -0.0 and the subnormals, where set 5 gives 1.7294474749, the same as ThetaGrnwchFK5.
  int64_t handle = 0;
  if (i(args, 0) != 0) palundra::getfk(i(args, 0), handle);
  return (Render() << ThetaGrnwch(handle, d(args, 0))).str();
}

// At zero this gives 1.72944492771 and the FK5 export 1.7294474749. They part at the seventh
// significant digit, well within the twelve shown, so a mix-up of the two sets would fail the row.
std::string theta_grnwch_fk4(const Args& args) { return (Render() << ThetaGrnwchFK4(d(args, 0))).str(); }
std::string theta_grnwch_fk5(const Args& args) { return (Render() << ThetaGrnwchFK5(d(args, 0))).str(); }

// The doubles are epoch, TAI-UTC, UT1-UTC, rate in ms/day and the two polar coordinates. Status
// and table are shown together, so "2 n=0" says both that the epoch was refused and that nothing
// was stored.
std::string tcon_add_one(const Args& args) {
  const int32_t status = TConAddOne(d(args, 0), d(args, 1), d(args, 2), d(args, 3), d(args, 4), d(args, 5));
  return (Render() << status << show_table()).str();
}

std::string tcon_remove_all(const Args&) { return (Render() << TConRemoveAll() << show_table()).str(); }

std::string is_tcon_file_loaded(const Args&) { return (Render() << IsTConFileLoaded()).str(); }

// With an empty table the outputs must still be written: the row expects "0 0 0", and a -99 left
// standing would fail it.
std::string tcon_time_span(const Args& args) {
  int32_t count = -99;
  double first = -99.0, last = -99.0;
  TConTimeSpan(maybe(args, 0, count), maybe(args, 1, first), maybe(args, 2, last));
  return Render().out(maybe(args, 0, count)).out(maybe(args, 1, first)).out(maybe(args, 2, last)).str();
}

// The rate comes back in ms/day here, unlike in show_table(). The first of the three records reads
// 1 in this probe and 0.001 in the table text.
std::string utc_to_tcon_rec(const Args& args) {
  double tai = -99.0, ut1 = -99.0, rate = -99.0, x = -99.0, y = -99.0;
  UTCToTConRec(d(args, 0), maybe(args, 0, tai), maybe(args, 1, ut1), maybe(args, 2, rate), maybe(args, 3, x),
               maybe(args, 4, y));
  return Render()
      .out(maybe(args, 0, tai))
      .out(maybe(args, 1, ut1))
      .out(maybe(args, 2, rate))
      .out(maybe(args, 3, x))
      .out(maybe(args, 4, y))
      .str();
}

// One instantiation for each export, so that each is a plain Probe. With three records and an
// instant of zero the first record applies: UTCToTAI gives 4 / 86400 = 4.62962962963e-05, and
// UTCToET (4 + 32.184) / 86400 = 0.000418796296296.
template <double (*Export)(double)>
std::string conversion(const Args& args) {
  return (Render() << Export(d(args, 0))).str();
}

std::string time_conv_fr_to(const Args& args) {
  // All three slots start at -99. The sweeps of both selectors expect "0 0 0", so the slots must
  // be overwritten even when a selector is out of range.
  double times[3] = {-99.0, -99.0, -99.0};
  // The null case has its own call because the array is read back below. The "-" is reached only
  // if the export returns, even with INT32_MIN and INT32_MAX as selectors.
  if (is_null(args, 0)) {
    TimeConvFrTo(i(args, 0), i(args, 1), nullptr);
    return "-";
  }
  TimeConvFrTo(i(args, 0), i(args, 1), times);
  return (Render() << times[0] << times[1] << times[2]).str();
}

// Lists the files of the working directory (the test's own temporary
// directory) with their line counts, then removes them: what a save made.
std::string files_made() {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(".")) {
    // Names are collected first and the files removed later, so that the directory does not change
    // while it is being walked. Subdirectories are left out.
    if (entry.is_regular_file()) names.push_back(entry.path().filename().string());
  }
  // A directory walk has no defined order, so the names are sorted before they are compared. Bytes
  // compare as unsigned, which puts "saved.tcon" before the name whose second byte is 0xC3.
  std::sort(names.begin(), names.end());
  Render render;
  for (const auto& name : names) {
    const std::string content = vellamor_test::read_file(name);
    // Counts newline characters, so a last line without one would not be included.
    render << (escaped(name.data(), name.size()) + ":" +
               std::to_string(std::count(content.begin(), content.end(), '\n')));
    // Clears the directory for the next row. A file left behind would turn up in the list of a
    // later save.
    std::filesystem::remove(name);
  }
  return render.str();
}

// The save goes over "saved.tcon", which holds one line before the call:
// replacing gives the 22 lines of an empty table (24 with three records),
// appending adds them to the one.
std::string tcon_save_file(const Args& args) {
  // The stream is a temporary, so the file is written and closed at the end of this statement,
  // before the export opens it. Opening it also cuts off whatever an earlier run left.
  std::ofstream("saved.tcon") << "old\n";
  const CallerText name(args.text);
  // The first integer is the save mode, the second the save form. Where nothing may be written,
  // the expected "saved.tcon:1" shows that the old file kept its line and was not emptied first.
  const int32_t status = TConSaveFile(name.get(), i(args, 0), i(args, 1));
  return (Render() << show_status(status) << files_made()).str();
}

// Up to three records come from one call: the day before the leap second, the leap second and the
// reference instant. For 27029, a leap second at 27000, UT1-UTC 0.1 s and 1 ms/day, UT1-UTC at
// 27000 is 0.1 - 29 * 0.001 = 0.071, and a day earlier 0.07 - 1 = -0.93 with TAI-UTC 36 instead of
// 37.
std::string tcon_add_a_rec(const Args& args) {
  const int32_t status =
      TConAddARec(d(args, 0), d(args, 1), d(args, 2), d(args, 3), d(args, 4), d(args, 5), d(args, 6));
  return (Render() << status << show_table()).str();
}

// The load reads "good.tcon" (one record, 2024 January 1, TAI-UTC 37 s)
// or one of the same content under an unusual name, or "cut.tcon": the same
// and a second record cut short in its polar motion Y ("0.26" of "0.2631"),
// as a killed append leaves it. The files go after the call.
const char* const kLoadableNames[] = {"good.tcon", "g\xC3\xB6od.tcon", "\xFF\xFE.tcon", "a\tb\x01\x1b.tcon"};
// The trailing newline matters: cut.tcon appends its second record straight after this text. The
// rate of 1.000 is in ms/day, so the loaded record shows as [27029 37 0.1 0.001 0.1 0.2].
constexpr std::string_view kOneRecord =
    "* one record\n"
    " 24  001   01-Jan-24  37   0.10000   1.000    0.1000    0.2000\n";

// Shared by TConLoadFile and VellamorLoadFile, so both are held to the same files and the same
// rendering. All the files are created for each call, and the row's text decides which one is
// read.
template <int32_t (*Export)(const char*)>
std::string load_file(const Args& args) {
  for (const char* name : kLoadableNames) std::ofstream(name) << kOneRecord;
  // There is no newline after "0.26", so the file ends in the middle of a field. The rows expect
  // status 2 together with n=1: the load reports the damage but keeps the complete first record.
  std::ofstream("cut.tcon") << kOneRecord << " 24  002   02-Jan-24  37   0.10100   1.000    0.1000    0.26";
  const CallerText name(args.text);
  const int32_t status = Export(name.get());
  // Removed after every call so that no files_made() list can pick them up. The status is already
  // stored by then, and the table is read from memory.
  for (const char* file : kLoadableNames) std::filesystem::remove(file);
  std::filesystem::remove("cut.tcon");
  return (Render() << show_status(status) << show_table()).str();
}

// The built-in constants: a table from 1972-01-01 (ds50 8036) on, ascending.
std::string load_builtin(const Args&) {
  // With three records already in the table the row expects first=2192 and not 8036, so loading
  // the built-in constants adds to the table and does not clear it.
  const int32_t status = VellamorLoadBuiltin();
  const auto records = vellamor::tconsnapshot();
  // An empty table starts as not ascending, so a load that stores nothing gives NOT-ASCENDING
  // instead of passing for want of pairs to compare.
  bool ascending = !records.empty();
  for (std::size_t k = 1; k < records.size(); ++k) {
    // The comparison is strict, so two records with the same epoch fail as well.
    ascending = ascending && records[k].ds50UTC > records[k - 1].ds50UTC;
  }
  return (Render() << show_status(status) << ("first=" + show(records.empty() ? 0.0 : records.front().ds50UTC))
                   << (ascending ? "ascending" : "NOT-ASCENDING"))
      .str();
}

// The card as Get6P gives it, then columns 1-36 of its line; "6P" when
// columns 37-512 hold blanks and "6P" in 79-80 as they must.
std::string card_state() {
  int32_t startFlag = -99, stopFlag = -99;
  double start = -99, stop = -99, interval = -99;
  Get6P(&startFlag, &stopFlag, &start, &stop, &interval);
  // Filled with '#' so that a column the export skips is neither a blank nor part of "6P" and
  // spoils the comparison below.
  std::string line(512, '#');
  Get6PCardLine(line.data());
  // Index 36 is column 37. Column 79 has index 78 in the line and 78 - 36 = 42 in this part, and
  // 512 - 36 = 476 characters remain.
  std::string rest = line.substr(36);
  // The order is needed: "6P" is checked first, then overwritten with blanks so that the whole
  // part can be compared with 476 blanks. The replacement changes the string, so it no longer
  // holds the card text afterwards.
  const bool restRight = rest.substr(42, 2) == "6P" && rest.replace(42, 2, "  ") == std::string(476, ' ');
  // The 36 columns are 15 for the start, 5 for the interval and 16 for the stop. An interval of
  // 1e+300 fills its five columns as 1E300 and so stands directly after a start of 10.
  return (Render() << startFlag << stopFlag << start << stop << interval << show_text(line.data(), 36)
                   << (restRight ? "6P" : "BAD-REST"))
      .str();
}

// A flag of 1 is kept, while each of the four swept values comes back as 0. The flag also picks
// the form on the card: with 1 a start of 10 prints as "10", with 0 it prints as a date-time
// group.
std::string set_6p(const Args& args) {
  Set6P(i(args, 0), i(args, 1), d(args, 0), d(args, 1), d(args, 2));
  return card_state();
}

std::string get_6p(const Args& args) {
  // The five values all differ, so outputs delivered in the wrong order would show. prepare() has
  // set another card before this, so the values read back must come from this call.
  Set6P(0, 1, 27029.5, 2880.0, 60.0);
  int32_t startFlag = -99, stopFlag = -99;
  double start = -99, stop = -99, interval = -99;
  Get6P(maybe(args, 0, startFlag), maybe(args, 1, stopFlag), maybe(args, 2, start), maybe(args, 3, stop),
        maybe(args, 4, interval));
  return Render()
      .out(maybe(args, 0, startFlag))
      .out(maybe(args, 1, stopFlag))
      .out(maybe(args, 2, start))
      .out(maybe(args, 3, stop))
      .out(maybe(args, 4, interval))
      .str();
}

std::string get_6p_card_line(const Args& args) {
  // The start 27029.5 is noon on day 1 of 2024, which the card shows as 24001120000.000; the stop
  // flag of 1 leaves 2880 as a plain number.
  Set6P(0, 1, 27029.5, 2880.0, 60.0);
  CallerBuffer line(512, is_null(args, 0));
  Get6PCardLine(line.get());
  // Reached after the export has been called with null, so the "-" also says that the call
  // returned. Without this return the view below would be built on a null pointer.
  if (line.get() == nullptr) return "-";
  const std::string_view text(line.get(), 512);
  // The first 80 columns are shown in full and the other 432 are just checked to be blank, which
  // keeps the expected text readable.
  const bool blankTail = text.substr(80).find_first_not_of(' ') == std::string_view::npos;
  return show_text(line.get(), 80) + (blankTail ? " +432 blanks" : " BAD-TAIL");
}

// ---- Table states ----

void prepare(TableState state) {
  // The table and the card live in the library and outlast a call, so both are put back to a known
  // state first. Clearing has to come before the records are added, or records of the run before
  // would mix with them.
  TConRemoveAll();
  Set6P(1, 1, 0.0, 1440.0, 360.0);
  if (state == TableState::kThreeRecords) {
    // 1956, 2000 and 2024, TAI-UTC 4, 32 and 37 s; the last rate is 0.
    TConAddOne(2192.0, 4.0, 0.1, 1.0, 0.01, 0.2);
    // Rates are passed in ms/day, so -2.0 is stored as -0.002 s/day. The return values are not
    // looked at here; the VellamorInit row lists all three records field by field and would fail
    // if one were missing.
    TConAddOne(18263.0, 32.0, 0.3, -2.0, 0.05, 0.3);
    TConAddOne(27029.0, 37.0, -0.1, 0.0, 0.1, 0.4);
  }
}

// ---- The table ----

enum class Sweep { kNone, kDouble, kInt };

// For a sweep the row's own entry at the swept position is a placeholder that the test overwrites,
// while the other arguments keep their values. The position counts within the doubles or within
// the ints, depending on the kind of sweep.
struct Row {
  const char* exportName;
  Probe probe;
  Args args;
  std::vector<std::string> expected;  // one entry; or one per bad value of a sweep
  Sweep sweep = Sweep::kNone;
  std::size_t position = 0;           // the swept argument among the doubles or ints
};

const Args three{.table = TableState::kThreeRecords};
Args with_table(Args args, TableState table) {
  args.table = table;
  return args;
}

// The eight results of a sweep whose bad value comes back as it went in, put
// into the text wherever a "%" stands.
std::vector<std::string> each_bad_value_as_given(const std::string& pattern) {
  // Results are built in the order of kBadDoubles, so they line up with the sweep. This suits
  // arguments that are stored unchanged; the rate, which is scaled by 0.001, needs its results
  // written out.
  std::vector<std::string> results;
  for (double value : kBadDoubles) {
    std::string result;
    // Every "%" in the pattern is replaced, not just the first. The polar motion rows of
    // TConAddARec have three, since the same value goes into each of the three records.
    for (char c : pattern) result += c == '%' ? show(value) : std::string(1, c);
    results.push_back(result);
  }
  return results;
}

// A name followed by blanks up to n characters.
std::string padded(std::string name, std::size_t n) {
  // A name longer than n would be cut, so callers pass shorter ones. An embedded NUL stays in
  // place: "saved.tcon", a NUL and "junk" are 15 characters, followed here by 497 blanks.
  name.resize(n, ' ');
  return name;
}

// The same file under a name of exactly n characters: "./" repeated in front
// (and one more "." after the last "/" when the count is odd).
std::string dotted(const std::string& name, std::size_t n) {
  // The name must not be longer than n, because the subtraction is unsigned and would wrap. For
  // "saved.tcon" and 512 the gap is 502, filled by 251 pairs. The rows that add an "X" after 512
  // characters still reach the same file, so just the first 512 count.
  std::string prefix;
  while (prefix.size() + 2 <= n - name.size()) prefix += "./";
  // An odd gap is filled with a second slash, which a POSIX path treats like one. "good.tcon"
  // leaves 503 characters: 251 pairs make 502, and the path ends in ".//good.tcon".
  if (prefix.size() + name.size() < n) prefix += "/";
  return prefix + name;
}

// 1956 day 0 at 00:00: the answer for an instant without calendar fields.
const std::string kNoFields1 = "1956 0 0 0 0";
// The same answer with the month added: month 1 but day 0. It is expected for NaN, +inf and 1e300.
const std::string kNoFields2 = "1956 1 0 0 0 0";
// Expected for -inf, -1e300, -0.0 and both subnormals, which are held at the start of 1956. Day 1
// instead of day 0 tells this answer from the one for an instant without fields.
const std::string kFloor1 = "1956 1 0 0 0";
const std::string kFloor2 = "1956 1 1 0 0 0";
// The same first instant in the four layouts, 20, 19, 17 and 15 characters wide to match the
// exports. For NaN, +inf and 1e300 the rows expect asterisks in place of the digits, with the
// separators kept.
const std::string kFloor20 = "|1956/001 0000 00.000|";
const std::string kFloor19 = "|1956Jan01000000.000|";
const std::string kFloor17 = "|1956/001.00000000|";
const std::string kFloor15 = "|56001000000.000|";
const std::string kRecord1 = "4 0.1 1 0.01 0.2";  // the first record of the three, rate in ms/day
// The last record holds for everything after it, so +inf and 1e300 give this one. NaN gives the
// first record, as do the values at or below zero.
const std::string kRecord3 = "37 -0.1 0 0.1 0.4";
// Noon on day 123 of 1995, or 16559.5. Rows append 491, 492 and 493 further characters, for total
// lengths of 511, 512 and 513, and the result must stay the same on both sides of 512.
const std::string kDtg20 = "1995/123 1200 00.000";

const std::vector<Row>& rows() {
  static const std::vector<Row> table = {
      // ---- Start-up and information ----
      {"VellamorInit", vellamor_init, three,
       {"0 n=3 [2192 4 0.1 0.001 0.01 0.2] [18263 32 0.3 -0.002 0.05 0.3] [27029 37 -0.1 0 0.1 0.4]"}},
      {"VellamorGetInfo", vellamor_get_info, {}, {"Vellamor ... padded NUL@127"}},
      {"VellamorGetInfo", vellamor_get_info, {.nulls = 1}, {"-"}},

      // ---- Calendar fields ----
      // Sweeps of doubles, in order: nan, inf, -inf, 1e300, -1e300, -0, denormal, negative denormal.
      // Sweeps of int32: INT32_MIN, -1, 0, INT32_MAX.
      {"UTCToYrDays", utc_to_yr_days, {.d = {0.0}},
       {"1956 nan", "5881439 inf", "1956 1", "5881439 1e+300", "1956 1", "1956 1", "1956 1", "1956 1"},
       Sweep::kDouble, 0},
      {"UTCToYrDays", utc_to_yr_days, {.d = {27029.5}, .nulls = 1}, {"- 1.5"}},
      {"UTCToYrDays", utc_to_yr_days, {.d = {27029.5}, .nulls = 2}, {"2024 -"}},
      {"UTCToYrDays", utc_to_yr_days, {.d = {27029.5}, .nulls = 3}, {"- -"}},

      {"YrDaysToUTC", yr_days_to_utc, {.d = {0.0}, .i = {2024}},
       {"nan", "inf", "-inf", "1e+300", "-1e+300", "27028", "27028", "27028"}, Sweep::kDouble, 0},
      {"YrDaysToUTC", yr_days_to_utc, {.d = {1.0}, .i = {0}},
       {"-784352278042", "17898", "18263", "784351583718"}, Sweep::kInt, 0},

      {"UTCToTimeComps1", utc_to_time_comps1, {.d = {0.0}},
       {kNoFields1, kNoFields1, kFloor1, kNoFields1, kFloor1, kFloor1, kFloor1, kFloor1}, Sweep::kDouble, 0},
      {"UTCToTimeComps1", utc_to_time_comps1, {.d = {27154.67161909722}, .nulls = 31}, {"- - - - -"}},
      {"UTCToTimeComps1", utc_to_time_comps1, {.d = {27154.67161909722}, .nulls = 0b10101}, {"- 126 - 7 -"}},
      {"UTCToTimeComps1", utc_to_time_comps1, {.d = {27154.67161909722}, .nulls = 0b01010},
       {"2024 - 16 - 7.889999666"}},

      {"TimeComps1ToUTC", time_comps1_to_utc, {.d = {0.0}, .i = {2024, 1, 0, 0}},
       {"nan", "inf", "-inf", "1.15740740741e+295", "-1.15740740741e+295", "27029", "27029", "27029"},
       Sweep::kDouble, 0},
      {"TimeComps1ToUTC", time_comps1_to_utc, {.d = {0.0}, .i = {0, 1, 0, 0}},
       {"-784352278042", "17898", "18263", "784351583718"}, Sweep::kInt, 0},
      {"TimeComps1ToUTC", time_comps1_to_utc, {.d = {0.0}, .i = {2024, 0, 0, 0}},
       {"-2147456620", "27027", "27028", "2147510675"}, Sweep::kInt, 1},
      {"TimeComps1ToUTC", time_comps1_to_utc, {.d = {0.0}, .i = {2024, 1, 0, 0}},
       {"-89451456.3333", "27028.9583333", "27029", "89505514.2917"}, Sweep::kInt, 2},
      {"TimeComps1ToUTC", time_comps1_to_utc, {.d = {0.0}, .i = {2024, 1, 0, 0}},
       {"-1464279.08889", "27028.9993056", "27029", "1518337.08819"}, Sweep::kInt, 3},

      {"UTCToTimeComps2", utc_to_time_comps2, {.d = {0.0}},
       {kNoFields2, kNoFields2, kFloor2, kNoFields2, kFloor2, kFloor2, kFloor2, kFloor2}, Sweep::kDouble, 0},
      {"UTCToTimeComps2", utc_to_time_comps2, {.d = {27154.67161909722}, .nulls = 63}, {"- - - - - -"}},
      {"UTCToTimeComps2", utc_to_time_comps2, {.d = {27154.67161909722}, .nulls = 0b010101},
       {"- 5 - 16 - 7.889999666"}},
      {"UTCToTimeComps2", utc_to_time_comps2, {.d = {27154.67161909722}, .nulls = 0b101010},
       {"2024 - 5 - 7 -"}},

      {"TimeComps2ToUTC", time_comps2_to_utc, {.d = {0.0}, .i = {2024, 1, 1, 0, 0}},
       {"nan", "inf", "-inf", "1.15740740741e+295", "-1.15740740741e+295", "27029", "27029", "27029"},
       Sweep::kDouble, 0},
      // INT32_MIN stays below 50 after the window and is windowed once more.
      {"TimeComps2ToUTC", time_comps2_to_utc, {.d = {0.0}, .i = {0, 1, 1, 0, 0}},
       {"-784351547557", "17898", "18263", "784351583718"}, Sweep::kInt, 0},
      {"TimeComps2ToUTC", time_comps2_to_utc, {.d = {0.0}, .i = {2024, 0, 1, 0, 0}}, {"0", "0", "0", "0"},
       Sweep::kInt, 1},
      {"TimeComps2ToUTC", time_comps2_to_utc, {.d = {0.0}, .i = {2024, 3, 0, 0, 0}},
       {"-2147456560", "27087", "27088", "0"}, Sweep::kInt, 2},
      {"TimeComps2ToUTC", time_comps2_to_utc, {.d = {0.0}, .i = {2024, 1, 1, 0, 0}},
       {"-89451456.3333", "27028.9583333", "27029", "89505514.2917"}, Sweep::kInt, 3},
      {"TimeComps2ToUTC", time_comps2_to_utc, {.d = {0.0}, .i = {2024, 1, 1, 0, 0}},
       {"-1464279.08889", "27028.9993056", "27029", "1518337.08819"}, Sweep::kInt, 4},

      // ---- Date-time groups ----
      {"UTCToDTG20", utc_to_dtg<20, UTCToDTG20>, {.d = {0.0}},
       {"|****/*** **** **.***|", "|****/*** **** **.***|", kFloor20, "|****/*** **** **.***|", kFloor20,
        kFloor20, kFloor20, kFloor20},
       Sweep::kDouble, 0},
      {"UTCToDTG20", utc_to_dtg<20, UTCToDTG20>, {.d = {27154.67161909722}, .nulls = 1}, {"-"}},
      {"UTCToDTG19", utc_to_dtg<19, UTCToDTG19>, {.d = {0.0}},
       {"|***************.***|", "|***************.***|", kFloor19, "|***************.***|", kFloor19,
        kFloor19, kFloor19, kFloor19},
       Sweep::kDouble, 0},
      {"UTCToDTG19", utc_to_dtg<19, UTCToDTG19>, {.d = {27154.67161909722}, .nulls = 1}, {"-"}},
      {"UTCToDTG17", utc_to_dtg<17, UTCToDTG17>, {.d = {0.0}},
       {"|****/***.********|", "|****/***.********|", kFloor17, "|****/***.********|", kFloor17,
        kFloor17, kFloor17, kFloor17},
       Sweep::kDouble, 0},
      {"UTCToDTG17", utc_to_dtg<17, UTCToDTG17>, {.d = {27154.67161909722}, .nulls = 1}, {"-"}},
      {"UTCToDTG15", utc_to_dtg<15, UTCToDTG15>, {.d = {0.0}},
       {"|***********.***|", "|***********.***|", kFloor15, "|***********.***|", kFloor15, kFloor15,
        kFloor15, kFloor15},
       Sweep::kDouble, 0},
      {"UTCToDTG15", utc_to_dtg<15, UTCToDTG15>, {.d = {27154.67161909722}, .nulls = 1}, {"-"}},

      {"DTGToUTC", dtg_to_utc, {.text = null_text()}, {"0"}},
      {"DTGToUTC", dtg_to_utc, {.text = exact(kDtg20)}, {"16559.5"}},
      {"DTGToUTC", dtg_to_utc, {.text = exact("1995May03120000.000 ")}, {"16559.5"}},
      {"DTGToUTC", dtg_to_utc, {.text = exact(std::string(20, ' '))}, {"0"}},
      {"DTGToUTC", dtg_to_utc, {.text = terminated("")}, {"0"}},
      {"DTGToUTC", dtg_to_utc, {.text = terminated("   ")}, {"0"}},
      {"DTGToUTC", dtg_to_utc, {.text = terminated("   95123.5")}, {"16559.5"}},
      {"DTGToUTC", dtg_to_utc, {.text = exact(std::string("95123\0junk          ", 20))}, {"16559"}},
      {"DTGToUTC", dtg_to_utc, {.text = terminated(kDtg20 + std::string(491, 'x'))}, {"16559.5"}},
      {"DTGToUTC", dtg_to_utc, {.text = terminated(kDtg20 + std::string(492, 'x'))}, {"16559.5"}},
      {"DTGToUTC", dtg_to_utc, {.text = terminated(kDtg20 + std::string(493, 'x'))}, {"16559.5"}},
      {"DTGToUTC", dtg_to_utc, {.text = terminated(std::string(512, '9'))}, {"0"}},
      {"DTGToUTC", dtg_to_utc, {.text = exact("1995/123\xC3\xA9" "1200 00.00")}, {"0"}},
      {"DTGToUTC", dtg_to_utc, {.text = exact(std::string(20, '\xFF'))}, {"0"}},
      {"DTGToUTC", dtg_to_utc, {.text = exact("1995/123\t1200 00.000")}, {"0"}},
      {"DTGToUTC", dtg_to_utc, {.text = exact("\x01\x02\x1b[31m\r\n\x7f" "95123.5   ")}, {"0"}},

      // ---- Sidereal angle ----
      // Beyond about 1.3e154 days the polynomial overflows and the angle is NaN.
      {"ThetaGrnwch", theta_grnwch, {.d = {0.0}, .i = {0}},
       {"nan", "nan", "nan", "nan", "nan", "nan", "nan", "nan"}, Sweep::kDouble, 0},
      {"ThetaGrnwch", theta_grnwch, {.d = {0.0}, .i = {5}},
       {"nan", "nan", "nan", "nan", "nan", "1.7294474749", "1.7294474749", "1.7294474749"}, Sweep::kDouble, 0},
      {"ThetaGrnwchFK4", theta_grnwch_fk4, {.d = {0.0}},
       {"nan", "nan", "nan", "nan", "nan", "1.72944492771", "1.72944492771", "1.72944492771"}, Sweep::kDouble,
       0},
      {"ThetaGrnwchFK5", theta_grnwch_fk5, {.d = {0.0}},
       {"nan", "nan", "nan", "nan", "nan", "1.7294474749", "1.7294474749", "1.7294474749"}, Sweep::kDouble, 0},

      // ---- Timing-constants table ----
      // A non-finite epoch is refused; every other value is stored as given.
      {"TConAddOne", tcon_add_one, {.d = {0.0, 37.0, 0.1, 1.5, 0.2, 0.3}},
       {"2 n=0", "2 n=0", "2 n=0", "0 n=1 [1e+300 37 0.1 0.0015 0.2 0.3]",
        "0 n=1 [-1e+300 37 0.1 0.0015 0.2 0.3]", "0 n=1 [-0 37 0.1 0.0015 0.2 0.3]",
        "0 n=1 [4.94065645841e-324 37 0.1 0.0015 0.2 0.3]",
        "0 n=1 [-2.22507385851e-310 37 0.1 0.0015 0.2 0.3]"},
       Sweep::kDouble, 0},
      {"TConAddOne", tcon_add_one, {.d = {27029.0, 0.0, 0.1, 1.5, 0.2, 0.3}},
       each_bad_value_as_given("0 n=1 [27029 % 0.1 0.0015 0.2 0.3]"), Sweep::kDouble, 1},
      {"TConAddOne", tcon_add_one, {.d = {27029.0, 37.0, 0.0, 1.5, 0.2, 0.3}},
       each_bad_value_as_given("0 n=1 [27029 37 % 0.0015 0.2 0.3]"), Sweep::kDouble, 2},
      // The rate is stored in s/day: times 0.001.
      {"TConAddOne", tcon_add_one, {.d = {27029.0, 37.0, 0.1, 0.0, 0.2, 0.3}},
       {"0 n=1 [27029 37 0.1 nan 0.2 0.3]", "0 n=1 [27029 37 0.1 inf 0.2 0.3]",
        "0 n=1 [27029 37 0.1 -inf 0.2 0.3]", "0 n=1 [27029 37 0.1 1e+297 0.2 0.3]",
        "0 n=1 [27029 37 0.1 -1e+297 0.2 0.3]", "0 n=1 [27029 37 0.1 -0 0.2 0.3]",
        "0 n=1 [27029 37 0.1 0 0.2 0.3]", "0 n=1 [27029 37 0.1 -2.22507385852e-313 0.2 0.3]"},
       Sweep::kDouble, 3},
      {"TConAddOne", tcon_add_one, {.d = {27029.0, 37.0, 0.1, 1.5, 0.0, 0.3}},
       each_bad_value_as_given("0 n=1 [27029 37 0.1 0.0015 % 0.3]"), Sweep::kDouble, 4},
      {"TConAddOne", tcon_add_one, {.d = {27029.0, 37.0, 0.1, 1.5, 0.2, 0.0}},
       each_bad_value_as_given("0 n=1 [27029 37 0.1 0.0015 0.2 %]"), Sweep::kDouble, 5},
      {"TConRemoveAll", tcon_remove_all, three, {"0 n=0"}},
      {"TConRemoveAll", tcon_remove_all, {}, {"0 n=0"}},
      {"IsTConFileLoaded", is_tcon_file_loaded, three, {"1"}},
      {"IsTConFileLoaded", is_tcon_file_loaded, {}, {"0"}},
      {"TConTimeSpan", tcon_time_span, three, {"3 2192 27029"}},
      {"TConTimeSpan", tcon_time_span, {}, {"0 0 0"}},
      {"TConTimeSpan", tcon_time_span, {.nulls = 7, .table = TableState::kThreeRecords}, {"- - -"}},
      {"TConTimeSpan", tcon_time_span, {.nulls = 5, .table = TableState::kThreeRecords}, {"- 2192 -"}},
      {"TConTimeSpan", tcon_time_span, {.nulls = 2, .table = TableState::kThreeRecords}, {"3 - 27029"}},
      {"UTCToTConRec", utc_to_tcon_rec, {.d = {0.0}},
       {"0 0 0 0 0", "0 0 0 0 0", "0 0 0 0 0", "0 0 0 0 0", "0 0 0 0 0", "0 0 0 0 0", "0 0 0 0 0",
        "0 0 0 0 0"},
       Sweep::kDouble, 0},
      {"UTCToTConRec", utc_to_tcon_rec, {.d = {0.0}, .table = TableState::kThreeRecords},
       {kRecord1, kRecord3, kRecord1, kRecord3, kRecord1, kRecord1, kRecord1, kRecord1}, Sweep::kDouble, 0},
      {"UTCToTConRec", utc_to_tcon_rec, {.d = {27030.0}, .nulls = 31, .table = TableState::kThreeRecords},
       {"- - - - -"}},
      {"UTCToTConRec", utc_to_tcon_rec, {.d = {27030.0}, .nulls = 0b01010, .table = TableState::kThreeRecords},
       {"37 - 0 - 0.4"}},
      {"UTCToTConRec", utc_to_tcon_rec, {.d = {27030.0}, .nulls = 0b10101, .table = TableState::kThreeRecords},
       {"- -0.1 - 0.1 -"}},

      // Leap second 29 days before the reference instant: three records.
      {"TConAddARec", tcon_add_a_rec, {.d = {0.0, 27000.0, 37.0, 0.1, 1.0, 0.2, 0.3}},
       {"2 n=0",
        "2 n=0",
        "2 n=0",
        "0 n=3 [26999 36 -1e+297 0.001 0.2 0.3] [27000 37 -1e+297 0.001 0.2 0.3] [1e+300 37 0.1 0.001 0.2 0.3]",
        "0 n=2 [-1e+300 37 0.1 0.001 0.2 0.3] [27000 38 1e+297 0.001 0.2 0.3]",
        "0 n=2 [-0 37 0.1 0.001 0.2 0.3] [27000 38 28.1 0.001 0.2 0.3]",
        "0 n=2 [4.94065645841e-324 37 0.1 0.001 0.2 0.3] [27000 38 28.1 0.001 0.2 0.3]",
        "0 n=2 [-2.22507385851e-310 37 0.1 0.001 0.2 0.3] [27000 38 28.1 0.001 0.2 0.3]"},
       Sweep::kDouble, 0},
      {"TConAddARec", tcon_add_a_rec, {.d = {27029.0, 0.0, 37.0, 0.1, 1.0, 0.2, 0.3}},
       {"2 n=0",
        "2 n=0",
        "2 n=0",
        "0 n=2 [27029 37 0.1 0.001 0.2 0.3] [1e+300 38 1e+297 0.001 0.2 0.3]",
        "0 n=3 [-1e+300 36 -1e+297 0.001 0.2 0.3] [-1e+300 37 -1e+297 0.001 0.2 0.3] "
        "[27029 37 0.1 0.001 0.2 0.3]",
        "0 n=3 [-1 36 -27.93 0.001 0.2 0.3] [-0 37 -26.929 0.001 0.2 0.3] [27029 37 0.1 0.001 0.2 0.3]",
        "0 n=3 [-1 36 -27.93 0.001 0.2 0.3] [4.94065645841e-324 37 -26.929 0.001 0.2 0.3] "
        "[27029 37 0.1 0.001 0.2 0.3]",
        "0 n=3 [-1 36 -27.93 0.001 0.2 0.3] [-2.22507385851e-310 37 -26.929 0.001 0.2 0.3] "
        "[27029 37 0.1 0.001 0.2 0.3]"},
       Sweep::kDouble, 1},
      {"TConAddARec", tcon_add_a_rec, {.d = {27029.0, 27000.0, 0.0, 0.1, 1.0, 0.2, 0.3}},
       {"0 n=3 [26999 nan -0.93 0.001 0.2 0.3] [27000 nan 0.071 0.001 0.2 0.3] [27029 nan 0.1 0.001 0.2 0.3]",
        "0 n=3 [26999 inf -0.93 0.001 0.2 0.3] [27000 inf 0.071 0.001 0.2 0.3] [27029 inf 0.1 0.001 0.2 0.3]",
        "0 n=3 [26999 -inf -0.93 0.001 0.2 0.3] [27000 -inf 0.071 0.001 0.2 0.3] "
        "[27029 -inf 0.1 0.001 0.2 0.3]",
        "0 n=3 [26999 1e+300 -0.93 0.001 0.2 0.3] [27000 1e+300 0.071 0.001 0.2 0.3] "
        "[27029 1e+300 0.1 0.001 0.2 0.3]",
        "0 n=3 [26999 -1e+300 -0.93 0.001 0.2 0.3] [27000 -1e+300 0.071 0.001 0.2 0.3] "
        "[27029 -1e+300 0.1 0.001 0.2 0.3]",
        "0 n=3 [26999 -1 -0.93 0.001 0.2 0.3] [27000 -0 0.071 0.001 0.2 0.3] [27029 -0 0.1 0.001 0.2 0.3]",
        "0 n=3 [26999 -1 -0.93 0.001 0.2 0.3] [27000 4.94065645841e-324 0.071 0.001 0.2 0.3] "
        "[27029 4.94065645841e-324 0.1 0.001 0.2 0.3]",
        "0 n=3 [26999 -1 -0.93 0.001 0.2 0.3] [27000 -2.22507385851e-310 0.071 0.001 0.2 0.3] "
        "[27029 -2.22507385851e-310 0.1 0.001 0.2 0.3]"},
       Sweep::kDouble, 2},
      {"TConAddARec", tcon_add_a_rec, {.d = {27029.0, 27000.0, 37.0, 0.0, 1.0, 0.2, 0.3}},
       {"0 n=3 [26999 36 nan 0.001 0.2 0.3] [27000 37 nan 0.001 0.2 0.3] [27029 37 nan 0.001 0.2 0.3]",
        "0 n=3 [26999 36 inf 0.001 0.2 0.3] [27000 37 inf 0.001 0.2 0.3] [27029 37 inf 0.001 0.2 0.3]",
        "0 n=3 [26999 36 -inf 0.001 0.2 0.3] [27000 37 -inf 0.001 0.2 0.3] [27029 37 -inf 0.001 0.2 0.3]",
        "0 n=3 [26999 36 1e+300 0.001 0.2 0.3] [27000 37 1e+300 0.001 0.2 0.3] [27029 37 1e+300 0.001 0.2 0.3]",
        "0 n=3 [26999 36 -1e+300 0.001 0.2 0.3] [27000 37 -1e+300 0.001 0.2 0.3] "
        "[27029 37 -1e+300 0.001 0.2 0.3]",
        "0 n=3 [26999 36 -1.03 0.001 0.2 0.3] [27000 37 -0.029 0.001 0.2 0.3] [27029 37 -0 0.001 0.2 0.3]",
        "0 n=3 [26999 36 -1.03 0.001 0.2 0.3] [27000 37 -0.029 0.001 0.2 0.3] "
        "[27029 37 4.94065645841e-324 0.001 0.2 0.3]",
        "0 n=3 [26999 36 -1.03 0.001 0.2 0.3] [27000 37 -0.029 0.001 0.2 0.3] "
        "[27029 37 -2.22507385851e-310 0.001 0.2 0.3]"},
       Sweep::kDouble, 3},
      {"TConAddARec", tcon_add_a_rec, {.d = {27029.0, 27000.0, 37.0, 0.1, 0.0, 0.2, 0.3}},
       {"0 n=3 [26999 36 nan nan 0.2 0.3] [27000 37 nan nan 0.2 0.3] [27029 37 0.1 nan 0.2 0.3]",
        "0 n=3 [26999 36 -inf inf 0.2 0.3] [27000 37 -inf inf 0.2 0.3] [27029 37 0.1 inf 0.2 0.3]",
        "0 n=3 [26999 36 inf -inf 0.2 0.3] [27000 37 inf -inf 0.2 0.3] [27029 37 0.1 -inf 0.2 0.3]",
        "0 n=3 [26999 36 -3e+298 1e+297 0.2 0.3] [27000 37 -2.9e+298 1e+297 0.2 0.3] "
        "[27029 37 0.1 1e+297 0.2 0.3]",
        "0 n=3 [26999 36 3e+298 -1e+297 0.2 0.3] [27000 37 2.9e+298 -1e+297 0.2 0.3] "
        "[27029 37 0.1 -1e+297 0.2 0.3]",
        "0 n=3 [26999 36 -0.9 -0 0.2 0.3] [27000 37 0.1 -0 0.2 0.3] [27029 37 0.1 -0 0.2 0.3]",
        "0 n=3 [26999 36 -0.9 0 0.2 0.3] [27000 37 0.1 0 0.2 0.3] [27029 37 0.1 0 0.2 0.3]",
        "0 n=3 [26999 36 -0.9 -2.22507385852e-313 0.2 0.3] [27000 37 0.1 -2.22507385852e-313 0.2 0.3] "
        "[27029 37 0.1 -2.22507385852e-313 0.2 0.3]"},
       Sweep::kDouble, 4},
      {"TConAddARec", tcon_add_a_rec, {.d = {27029.0, 27000.0, 37.0, 0.1, 1.0, 0.0, 0.3}},
       each_bad_value_as_given("0 n=3 [26999 36 -0.93 0.001 % 0.3] [27000 37 0.071 0.001 % 0.3] "
                               "[27029 37 0.1 0.001 % 0.3]"),
       Sweep::kDouble, 5},
      {"TConAddARec", tcon_add_a_rec, {.d = {27029.0, 27000.0, 37.0, 0.1, 1.0, 0.2, 0.0}},
       each_bad_value_as_given("0 n=3 [26999 36 -0.93 0.001 0.2 %] [27000 37 0.071 0.001 0.2 %] "
                               "[27029 37 0.1 0.001 0.2 %]"),
       Sweep::kDouble, 6},

      // ---- Timing-constants files ----
      // Names are relative to the test's temporary working directory. A
      // saveMode other than 0 appends, a saveForm other than 0 writes nothing.
      {"TConSaveFile", tcon_save_file, {.i = {0, 0}, .text = exact(padded("saved.tcon", 512))},
       {"0 saved.tcon:23", "0 saved.tcon:23", "0 saved.tcon:22", "0 saved.tcon:23"}, Sweep::kInt, 0},
      {"TConSaveFile", tcon_save_file, {.i = {0, 0}, .text = exact(padded("saved.tcon", 512))},
       {"0 saved.tcon:1", "0 saved.tcon:1", "0 saved.tcon:22", "0 saved.tcon:1"}, Sweep::kInt, 1},
      {"TConSaveFile", tcon_save_file, {.i = {0, 0}, .text = exact(padded("saved.tcon", 512)),
        .table = TableState::kThreeRecords},
       {"0 saved.tcon:24"}},
      {"TConSaveFile", tcon_save_file, {.i = {0, 0}, .text = null_text()}, {"100+ENOENT saved.tcon:1"}},
      {"TConSaveFile", tcon_save_file, {.i = {0, 0}, .text = terminated("")}, {"100+ENOENT saved.tcon:1"}},
      {"TConSaveFile", tcon_save_file, {.i = {0, 0}, .text = terminated("    ")}, {"100+ENOENT saved.tcon:1"}},
      {"TConSaveFile", tcon_save_file, {.i = {0, 0}, .text = exact(std::string(512, ' '))},
       {"100+ENOENT saved.tcon:1"}},
      {"TConSaveFile", tcon_save_file, {.i = {0, 0}, .text = terminated("   saved.tcon   ")},
       {"0 saved.tcon:22"}},
      {"TConSaveFile", tcon_save_file, {.i = {0, 0}, .text = exact(dotted("saved.tcon", 512))},
       {"0 saved.tcon:22"}},
      {"TConSaveFile", tcon_save_file, {.i = {0, 0}, .text = terminated(dotted("/saved.tcon", 511))},
       {"0 saved.tcon:22"}},
      {"TConSaveFile", tcon_save_file, {.i = {0, 0}, .text = terminated(dotted("saved.tcon", 512))},
       {"0 saved.tcon:22"}},
      {"TConSaveFile", tcon_save_file, {.i = {0, 0}, .text = terminated(dotted("saved.tcon", 512) + "X")},
       {"0 saved.tcon:22"}},
      {"TConSaveFile", tcon_save_file, {.i = {0, 0}, .text = terminated(std::string(513, 'x'))},
       {"100+ENAMETOOLONG saved.tcon:1"}},
      {"TConSaveFile", tcon_save_file,
       {.i = {0, 0}, .text = exact(padded(std::string("saved.tcon\0junk", 15), 512))},
       {"0 saved.tcon:22"}},
      {"TConSaveFile", tcon_save_file, {.i = {0, 0}, .text = terminated("s\xC3\xA4ved.tcon")},
       {"0 saved.tcon:1 s\\xC3\\xA4ved.tcon:22"}},
      {"TConSaveFile", tcon_save_file, {.i = {0, 0}, .text = terminated("\xFF\xFE.tcon")},
       {"0 saved.tcon:1 \\xFF\\xFE.tcon:22"}},
      {"TConSaveFile", tcon_save_file, {.i = {0, 0}, .text = terminated("a\tb\x01\x1b.tcon")},
       {"0 a\\x09b\\x01\\x1B.tcon:22 saved.tcon:1"}},
      {"TConSaveFile", tcon_save_file, {.i = {0, 0}, .text = terminated(".")}, {"100+EISDIR saved.tcon:1"}},
      {"TConSaveFile", tcon_save_file, {.i = {0, 0}, .text = terminated("missing-directory/saved.tcon")},
       {"100+ENOENT saved.tcon:1"}},

      {"TConLoadFile", load_file<TConLoadFile>, {.text = exact(padded("good.tcon", 512))},
       {"0 n=1 [27029 37 0.1 0.001 0.1 0.2]"}},
      {"TConLoadFile", load_file<TConLoadFile>, {.text = null_text()}, {"100+ENOENT n=0"}},
      {"TConLoadFile", load_file<TConLoadFile>, {.text = terminated("")}, {"100+ENOENT n=0"}},
      {"TConLoadFile", load_file<TConLoadFile>, {.text = exact(std::string(512, ' '))}, {"100+ENOENT n=0"}},
      {"TConLoadFile", load_file<TConLoadFile>, {.text = terminated("  good.tcon  ")},
       {"0 n=1 [27029 37 0.1 0.001 0.1 0.2]"}},
      {"TConLoadFile", load_file<TConLoadFile>, {.text = exact(dotted("good.tcon", 512))},
       {"0 n=1 [27029 37 0.1 0.001 0.1 0.2]"}},
      {"TConLoadFile", load_file<TConLoadFile>, {.text = terminated(dotted("/good.tcon", 511))},
       {"0 n=1 [27029 37 0.1 0.001 0.1 0.2]"}},
      {"TConLoadFile", load_file<TConLoadFile>, {.text = terminated(dotted("good.tcon", 512) + "X")},
       {"0 n=1 [27029 37 0.1 0.001 0.1 0.2]"}},
      {"TConLoadFile", load_file<TConLoadFile>, {.text = terminated(std::string(513, 'x'))},
       {"100+ENAMETOOLONG n=0"}},
      {"TConLoadFile", load_file<TConLoadFile>,
       {.text = exact(padded(std::string("good.tcon\0junk", 14), 512))},
       {"0 n=1 [27029 37 0.1 0.001 0.1 0.2]"}},
      {"TConLoadFile", load_file<TConLoadFile>, {.text = terminated("g\xC3\xB6od.tcon")},
       {"0 n=1 [27029 37 0.1 0.001 0.1 0.2]"}},
      {"TConLoadFile", load_file<TConLoadFile>, {.text = terminated("\xFF\xFE.tcon")},
       {"0 n=1 [27029 37 0.1 0.001 0.1 0.2]"}},
      {"TConLoadFile", load_file<TConLoadFile>, {.text = terminated("a\tb\x01\x1b.tcon")},
       {"0 n=1 [27029 37 0.1 0.001 0.1 0.2]"}},
      {"TConLoadFile", load_file<TConLoadFile>, {.text = terminated(".")}, {"100+EINVAL n=0"}},
      {"TConLoadFile", load_file<TConLoadFile>, {.text = terminated("/dev/null")}, {"100+EINVAL n=0"}},
      {"TConLoadFile", load_file<TConLoadFile>, {.text = terminated("missing.tcon")}, {"100+ENOENT n=0"}},
      {"TConLoadFile", load_file<TConLoadFile>, {.text = terminated("cut.tcon")},
       {"2 n=1 [27029 37 0.1 0.001 0.1 0.2]"}},
      {"VellamorLoadBuiltin", load_builtin, {}, {"0 first=8036 ascending"}},
      {"VellamorLoadBuiltin", load_builtin, three, {"0 first=2192 ascending"}},
      {"VellamorLoadFile", load_file<VellamorLoadFile>, {.text = exact(padded("good.tcon", 512))},
       {"0 n=1 [27029 37 0.1 0.001 0.1 0.2]"}},
      {"VellamorLoadFile", load_file<VellamorLoadFile>, {.text = null_text()}, {"100+ENOENT n=0"}},
      {"VellamorLoadFile", load_file<VellamorLoadFile>, {.text = terminated("cut.tcon")},
       {"2 n=1 [27029 37 0.1 0.001 0.1 0.2]"}},
      {"VellamorLoadFile", load_file<VellamorLoadFile>, {.text = exact(std::string(512, ' '))},
       {"100+ENOENT n=0"}},
      {"VellamorLoadFile", load_file<VellamorLoadFile>, {.text = exact(dotted("good.tcon", 512))},
       {"0 n=1 [27029 37 0.1 0.001 0.1 0.2]"}},
      {"VellamorLoadFile", load_file<VellamorLoadFile>, {.text = terminated(std::string(513, 'x'))},
       {"100+ENAMETOOLONG n=0"}},
      {"VellamorLoadFile", load_file<VellamorLoadFile>, {.text = terminated("\xFF\xFE.tcon")},
       {"0 n=1 [27029 37 0.1 0.001 0.1 0.2]"}},

      // ---- Time-scale conversion ----
      // With no records every instant comes back unchanged; with records, the
      // first record holds before 1956 (TAI-UTC 4 s, UT1-UTC 0.1 s, rate
      // 1 ms/day), the last after 2024 (37 s, -0.1 s, rate 0: UT1 of +inf is NaN).
      {"UTCToTAI", conversion<UTCToTAI>, {.d = {0.0}}, each_bad_value_as_given("%"), Sweep::kDouble, 0},
      {"UTCToTAI", conversion<UTCToTAI>, with_table({.d = {0.0}}, TableState::kThreeRecords),
       {"nan", "inf", "-inf", "1e+300", "-1e+300", "4.62962962963e-05", "4.62962962963e-05",
        "4.62962962963e-05"},
       Sweep::kDouble, 0},
      {"UTCToUT1", conversion<UTCToUT1>, {.d = {0.0}}, each_bad_value_as_given("%"), Sweep::kDouble, 0},
      {"UTCToUT1", conversion<UTCToUT1>, with_table({.d = {0.0}}, TableState::kThreeRecords),
       {"nan", "nan", "-inf", "1e+300", "-1.00000001157e+300", "-2.4212962963e-05", "-2.4212962963e-05",
        "-2.4212962963e-05"},
       Sweep::kDouble, 0},
      {"UTCToET", conversion<UTCToET>, {.d = {0.0}}, each_bad_value_as_given("%"), Sweep::kDouble, 0},
      {"UTCToET", conversion<UTCToET>, with_table({.d = {0.0}}, TableState::kThreeRecords),
       {"nan", "inf", "-inf", "1e+300", "-1e+300", "0.000418796296296", "0.000418796296296",
        "0.000418796296296"},
       Sweep::kDouble, 0},
      {"TAIToUTC", conversion<TAIToUTC>, {.d = {0.0}}, each_bad_value_as_given("%"), Sweep::kDouble, 0},
      {"TAIToUTC", conversion<TAIToUTC>, with_table({.d = {0.0}}, TableState::kThreeRecords),
       {"nan", "inf", "-inf", "1e+300", "-1e+300", "-4.62962962963e-05", "-4.62962962963e-05",
        "-4.62962962963e-05"},
       Sweep::kDouble, 0},
      {"TAIToUT1", conversion<TAIToUT1>, {.d = {0.0}}, each_bad_value_as_given("%"), Sweep::kDouble, 0},
      {"TAIToUT1", conversion<TAIToUT1>, with_table({.d = {0.0}}, TableState::kThreeRecords),
       {"nan", "nan", "-inf", "1e+300", "-1.00000001157e+300", "-7.05092597951e-05", "-7.05092597951e-05",
        "-7.05092597951e-05"},
       Sweep::kDouble, 0},
      {"TimeConvFrTo", time_conv_fr_to, {.i = {0, 0}}, {"0 0 0", "0 0 0", "0 0 0", "0 0 0"}, Sweep::kInt, 0},
      {"TimeConvFrTo", time_conv_fr_to, {.i = {0, 0}}, {"0 0 0", "0 0 0", "0 0 0", "0 0 0"}, Sweep::kInt, 1},
      {"TimeConvFrTo", time_conv_fr_to, {.i = {kMin32, kMax32}, .nulls = 1}, {"-"}},

      // ---- Prediction-interval (6P) card ----
      {"Set6P", set_6p, {.d = {10.0, 1440.0, 360.0}, .i = {1, 1}},
       {"0 1 10 1440 360 |56001000000.000  360            1440| 6P",
        "0 1 10 1440 360 |56001000000.000  360            1440| 6P",
        "0 1 10 1440 360 |56001000000.000  360            1440| 6P",
        "0 1 10 1440 360 |56001000000.000  360            1440| 6P"},
       Sweep::kInt, 0},
      {"Set6P", set_6p, {.d = {10.0, 1440.0, 360.0}, .i = {1, 1}},
       {"1 0 10 1440 360 |             10  360 56001000000.000| 6P",
        "1 0 10 1440 360 |             10  360 56001000000.000| 6P",
        "1 0 10 1440 360 |             10  360 56001000000.000| 6P",
        "1 0 10 1440 360 |             10  360 56001000000.000| 6P"},
       Sweep::kInt, 1},
      {"Set6P", set_6p, {.d = {10.0, 1440.0, 360.0}, .i = {1, 1}},
       {"1 1 nan 1440 360 |         ******  360            1440| 6P",
        "1 1 inf 1440 360 |         ******  360            1440| 6P",
        "1 1 -inf 1440 360 |         ******  360            1440| 6P",
        "1 1 1e+300 1440 360 |          1E300  360            1440| 6P",
        "1 1 -1e+300 1440 360 |         -1E300  360            1440| 6P",
        "1 1 -0 1440 360 |             -0  360            1440| 6P",
        "1 1 4.94065645841e-324 1440 360 |         5E-324  360            1440| 6P",
        "1 1 -2.22507385851e-310 1440 360 |         -0.000  360            1440| 6P"},
       Sweep::kDouble, 0},
      {"Set6P", set_6p, {.d = {27029.5, 1440.0, 360.0}, .i = {0, 1}},
       {"0 1 nan 1440 360 |***********.***  360            1440| 6P",
        "0 1 inf 1440 360 |***********.***  360            1440| 6P",
        "0 1 -inf 1440 360 |56001000000.000  360            1440| 6P",
        "0 1 1e+300 1440 360 |***********.***  360            1440| 6P",
        "0 1 -1e+300 1440 360 |56001000000.000  360            1440| 6P",
        "0 1 -0 1440 360 |56001000000.000  360            1440| 6P",
        "0 1 4.94065645841e-324 1440 360 |56001000000.000  360            1440| 6P",
        "0 1 -2.22507385851e-310 1440 360 |56001000000.000  360            1440| 6P"},
       Sweep::kDouble, 0},
      {"Set6P", set_6p, {.d = {10.0, 1440.0, 360.0}, .i = {1, 1}},
       {"1 1 10 nan 360 |             10  360          ******| 6P",
        "1 1 10 inf 360 |             10  360          ******| 6P",
        "1 1 10 -inf 360 |             10  360          ******| 6P",
        "1 1 10 1e+300 360 |             10  360           1E300| 6P",
        "1 1 10 -1e+300 360 |             10  360          -1E300| 6P",
        "1 1 10 -0 360 |             10  360              -0| 6P",
        "1 1 10 4.94065645841e-324 360 |             10  360          5E-324| 6P",
        "1 1 10 -2.22507385851e-310 360 |             10  360          -0.000| 6P"},
       Sweep::kDouble, 1},
      {"Set6P", set_6p, {.d = {10.0, 27030.0, 360.0}, .i = {1, 0}},
       {"1 0 10 nan 360 |             10  360 ***********.***| 6P",
        "1 0 10 inf 360 |             10  360 ***********.***| 6P",
        "1 0 10 -inf 360 |             10  360 56001000000.000| 6P",
        "1 0 10 1e+300 360 |             10  360 ***********.***| 6P",
        "1 0 10 -1e+300 360 |             10  360 56001000000.000| 6P",
        "1 0 10 -0 360 |             10  360 56001000000.000| 6P",
        "1 0 10 4.94065645841e-324 360 |             10  360 56001000000.000| 6P",
        "1 0 10 -2.22507385851e-310 360 |             10  360 56001000000.000| 6P"},
       Sweep::kDouble, 1},
      {"Set6P", set_6p, {.d = {10.0, 1440.0, 360.0}, .i = {1, 1}},
       {"1 1 10 1440 nan |             10*****            1440| 6P",
        "1 1 10 1440 inf |             10*****            1440| 6P",
        "1 1 10 1440 -inf |             10*****            1440| 6P",
        "1 1 10 1440 1e+300 |             101E300            1440| 6P",
        "1 1 10 1440 -1e+300 |             10*****            1440| 6P",
        "1 1 10 1440 -0 |             10   -0            1440| 6P",
        "1 1 10 1440 4.94065645841e-324 |             100.000            1440| 6P",
        "1 1 10 1440 -2.22507385851e-310 |             10-0.00            1440| 6P"},
       Sweep::kDouble, 2},
      {"Get6P", get_6p, {}, {"0 1 27029.5 2880 60"}},
      {"Get6P", get_6p, {.nulls = 31}, {"- - - - -"}},
      {"Get6P", get_6p, {.nulls = 0b10101}, {"- 1 - 2880 -"}},
      {"Get6P", get_6p, {.nulls = 0b01010}, {"0 - 27029.5 - 60"}},
      {"Get6PCardLine", get_6p_card_line, {},
       {"|24001120000.000   60            2880                                          6P| +432 blanks"}},
      {"Get6PCardLine", get_6p_card_line, {.nulls = 1}, {"-"}},
  };
  // clang-format on
  return table;
}

// Runs every row (each bad value of a sweep row in turn) in a fresh table
// state; the row and the value are shown on failure.
TEST(BadInput, EveryExportGivesItsDefinedResult) {
  vellamor_test::TraceLogCapture log;  // the refusals log error lines
  // The rows use relative file names, so they work inside this directory and leave nothing in the
  // directory the tests were started from.
  const vellamor_test::TempDir directory;
  const auto previousDirectory = std::filesystem::current_path();
  std::filesystem::current_path(directory.path());
  for (const Row& row : rows()) {
    const std::size_t runs = row.sweep == Sweep::kDouble ? kBadDoubleCount
                             : row.sweep == Sweep::kInt  ? kBadIntCount
                                                         : 1;
    // Checked before the loop because expected[k] has no bounds check. ASSERT ends the test here,
    // so a row with too few results is reported and not read past its end.
    ASSERT_EQ(row.expected.size(), runs) << row.exportName << describe(row.args);
    for (std::size_t k = 0; k < runs; ++k) {
      // A fresh copy for each value: the rows are const and shared, and a bad value must not stay
      // in place for the next one.
      Args args = row.args;
      // The position is checked by at(), so a row that sweeps an argument it does not list throws
      // instead of writing outside the vector.
      if (row.sweep == Sweep::kDouble) args.d.at(row.position) = kBadDoubles[k];
      if (row.sweep == Sweep::kInt) args.i.at(row.position) = kBadInts[k];
      // Done for every value and not once a row. Otherwise the sweep of TConAddOne would pile up
      // records, and its later results could not all be n=1.
      prepare(args.table);
      EXPECT_EQ(row.probe(args), row.expected[k]) << row.exportName << describe(args);
    }
  }
  // The table belongs to the whole process, so it is left empty for whichever test runs next.
  TConRemoveAll();
  // Goes back before the temporary directory object is destroyed at the end of the scope, so the
  // process is no longer inside the directory when that happens.
  std::filesystem::current_path(previousDirectory);
}

}  // namespace
