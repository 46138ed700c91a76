// SPDX-License-Identifier: BSD-3-Clause
// Timing-constants files and the 6P prediction card.
//
// A timing-constants file is a text file of fixed-column lines: comments
// ("*" in column 1), blank lines, timing-constants records in three layouts
// (types 2, 3 and 4; each becomes one Tconstrecord whose epoch is a ds50 UTC,
// days since 1950 January 0.0), 6P lines in fixed columns or keyword form,
// and "TIMCON"/"TIMFIL" lines naming further files, which are loaded first.
// Loading adds to the shared table a block at a time: the records between two
// 6P lines of a file, placed exactly as adding them one by one would place
// them (conversions in other threads see the blocks added so far); loads and
// saves run one at a time. Only regular files are read, each once into
// memory per load, also when several lines name it; a record line that
// cannot be read stops the load with status 2 and keeps what came before, as
// does a record line that ends a file without its line feed (a write that
// was cut short).
//
// The 6P card gcard6p holds the start, stop and step of a prediction run;
// every access holds the process-wide mutex named "cs_card6p".
//
//   int32_t status = vellamor::ReadTConstFrFile("tcon.dat");  // 0 when loaded
//   vellamor::Tconstrecord rec;
//   vellamor::ReadTConstRec(" 17  001   01-Jan-17  37   0.59270  -0.123    0.0300    0.2800",
//                           rec, status);                      // rec.taiMinusUTC 37
//   vellamor::Card6pLine line = vellamor::getcard6pstr(vellamor::Inputcard6p{});
#ifndef VELLAMOR_TCONFILES_H
#define VELLAMOR_TCONFILES_H

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "vellamor/export.h"
#include "vellamor/tcon.h"

namespace vellamor {

// ---- The 6P card ------------------------------------------------------------

// The start, stop and step of a prediction run. A start or stop is either a
// ds50 date (flag 0) or a number counted from an epoch the library does not
// know (flag 1, the "since epoch" form).
struct Inputcard6p {
  int32_t cardRead = 0;         // 1 once a 6P line was read from an input file; never cleared
  int32_t startSinceEpoch = 1;  // 1: startTime counts from an epoch; 0: startTime is a ds50
  int32_t stopSinceEpoch = 1;   // 1: stopTime counts from an epoch; 0: stopTime is a ds50
  double startTime = 0.0;
  double interval = 360.0;
  double stopTime = 1440.0;
};

// The process-wide card, holding the defaults above from load time on.
// Guard every access with orvinta::namedmutex("cs_card6p").
VELLAMOR_API extern Inputcard6p gcard6p;

// The 6P card line: 80 columns, no terminator.
inline constexpr std::size_t kCard6pLineLength = 80;
using Card6pLine = std::array<char, kCard6pLineLength>;

// The card as its 80-column line: start in columns 1-15 (a DTG15 for a date;
// blanks, then a 6-column number in 10-15 for the since-epoch form), the
// interval as 5 columns in 16-20, the stop likewise in 22-36, "6P" in 79-80.
VELLAMOR_API Card6pLine getcard6pstr(const Inputcard6p& card) noexcept;

// Reads a fixed-column 6P line (the layout getcard6pstr writes; columns
// beyond line.size() read as blanks) into card, and sets cardRead. A start or
// stop with a non-blank in columns 1-9 / 22-30 is a date (DTG15 or any
// compact date form), otherwise a number. A number that does not read leaves
// its field and flag unchanged, a date that does not parse stores 0.0; both
// log an error line. The caller holds "cs_card6p" when card is gcard6p.
VELLAMOR_API void read6p(std::string_view line, Inputcard6p& card);

// Reads a 6P keyword line (START_SINCE_EPOCH, START_DATE, START_DTG,
// INTERVAL, STEP, STOP_SINCE_EPOCH, STOP_DATE, STOP_DTG in any letter case,
// the value after blanks, "=" or ":") into card, and sets cardRead, also when
// no keyword matches. "STEP?MODE:" changes no value. *_DTG values may be in
// any DTG layout; errors as for read6p. The caller holds "cs_card6p".
VELLAMOR_API void read6pfreeform(std::string_view line, Inputcard6p& card);

// ---- Reading timing-constants files ---------------------------------------

// Status of the readers: 0, 2 for a record line that cannot be read, any
// other value the status of the file layer (100 + errno), passed on.
inline constexpr int32_t kUnreadableRecord = 2;

// Card-type codes of an input line.
inline constexpr int32_t kCardFileReference = 1;  // "TIMCON"/"TIMFIL" in columns 1-6
inline constexpr int32_t kCardRecordType2 = 2;    // "TP"/"ZP" in columns 79-80
inline constexpr int32_t kCardRecordType3 = 3;    // "." in columns 27, 41, 55, 69
inline constexpr int32_t kCardRecordType4 = 4;    // "-" in 14, "." in 29 and 39
inline constexpr int32_t kCard6pFixed = 5;        // "6P" in columns 79-80
inline constexpr int32_t kCard6pKeyword = 6;      // a 6P keyword in column 1
inline constexpr int32_t kCardOther = 100;        // passed over

// The card-type code of a line, compared as given (pass an upper-case copy
// for keywords in any case). Columns beyond line.size() read as blanks.
VELLAMOR_API int32_t tconstcardtype(std::string_view line) noexcept;

// Reads a record line of type 2, 3 or 4 into rec (seconds, s/day, arcsec).
// status 0, or 2 with the error line "ReadTConstRec: Error reading timing
// constant record." when a field holds anything but a number (blank fields
// read 0), overflows, the year is negative, or the day of year lies outside
// its year; rec is then all zeros.
VELLAMOR_API void ReadTConstRec(std::string_view line, Tconstrecord& rec, int32_t& status);

// Loads the named file (trailing blanks dropped) on channel 3: first every
// file its "TIMCON"/"TIMFIL" lines name (channel 47), then its own records
// and 6P lines. Serialised with every other load and save.
VELLAMOR_API int32_t ReadTConstFrFile(std::string_view fileName);

// The load of ReadTConstFrFile on a channel the caller opened for reading.
VELLAMOR_API int32_t readtconstfrfileunit(int32_t channel);

// Records and 6P lines from the current position of a channel to its end;
// reference lines are passed over.
VELLAMOR_API int32_t readonlytconstrecs(int32_t channel);

// Loads the built-in timing constants, compiled into the library from the
// timing-constants file data/default.tcon of the source tree (made by
// 'vellamor import' from the IERS EOP series, C04 and finals2000A, and the
// NTP leap-second list): one record per day at 0h UTC from 1972-01-01 to the
// last EOP day, the last year of them IERS predictions. The same load as
// ReadTConstFrFile, from memory: no file is opened, so it works offline and
// wherever the library is installed. Records are added to what the table
// holds. Status as ReadTConstFrFile (0 expected).
VELLAMOR_API int32_t ReadTConstBuiltin();

// The comment lines "* import.KEY: VALUE" of the built-in timing constants,
// each with its line feed: the sources, the last observed and predicted EOP
// day, the leap-second list's expiry and the error tables the importer
// recorded (see 'vellamor info'). Empty when the library was built without
// data.
VELLAMOR_API std::string builtinmetadata();

// ---- Records from a leap-second pair ----------------------------------------

// Derives the records on both sides of a positive leap second from the
// constants in force at one instant (refRec: its TAI-UTC, UT1-UTC, rate in
// s/day and polar motion; its own epoch is not used) and the instant of the
// leap second. UT1-UTC is carried from the reference time along the rate;
// at the leap instant TAI-UTC and UT1-UTC both step up by 1 s.
//  - leap before the reference: three records, at leap - 1 day, at the leap
//    and at the reference time;
//  - leap after the reference: two records, at the reference and the leap.
// status: 0 with the records appended to tconRecs; 2 with an error line and
// no record for equal instants, an instant that is not finite (NaN or
// infinity), a tconRecs that is not empty on entry (left as it was) or no
// storage for the records.
VELLAMOR_API void MakeTConstRecs(double refDs50UTC, double leapDs50UTC, const Tconstrecord& refRec,
                                 Tconstarray& tconRecs, int32_t& status) noexcept;

// ---- Writing timing-constants files -----------------------------------------

// A saved file is itself a timing-constants input file: three empty lines,
// an 18-line comment block describing the layout, then one 80-column record
// line per record (the print-record layout, read back as record type 4), or
// the line "*** No timing constants file/record was loaded ***" for an empty
// table. A record line holds whole days only; a record the line cannot hold
// exactly (time of day, year outside 1956-2049, a value that does not fit its
// columns or is not finite) is still written, and an error line names it.

// Saves the shared table to fileName (trailing blanks ignored) on the save
// channel: saveMode 0 replaces the file, anything else appends to it.
// saveForm 0 writes the header and the records; any other saveForm writes
// nothing and leaves the file as it was (not created, not emptied).
// Returns 0; the non-zero status of fileopen (no message); or, with an error
// line, the status of the first failed write or of the close, the file then
// being left as it was (a replaced file keeps its old content, an appended
// one its former length).
// Loads and saves are serialised: this holds the file-channel lock.
VELLAMOR_API int32_t tconsavefile(std::string_view fileName, int32_t saveMode, int32_t saveForm) noexcept;

// Writes the empty lines, the header block and the body (the records of one
// copy of the table, or the empty-table line) to a channel open for
// writing. Returns 0 or the status of the first failed write (then nothing
// more is written).
VELLAMOR_API int32_t writetconstrec(int32_t channel) noexcept;

// Writes one record line per record of the shared table, copied under one
// reader access and written after leaving it. Returns 0 or the status of
// the first failed write.
VELLAMOR_API int32_t writetcontofile(int32_t channel) noexcept;

}  // namespace vellamor

#endif  // VELLAMOR_TCONFILES_H
