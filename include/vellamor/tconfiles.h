// Timing-constants files and the 6P prediction card.
//
// (Summary comment to be completed with the file reader, writer and card.)
#ifndef VELLAMOR_TCONFILES_H
#define VELLAMOR_TCONFILES_H

#include <cstdint>
#include <string_view>

#include "vellamor/export.h"
#include "vellamor/tcon.h"

namespace vellamor {

// ---- The 6P card ------------------------------------------------------------

// ---- Reading timing-constants files ---------------------------------------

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
VELLAMOR_API int32_t tconsavefile(std::string_view fileName, int32_t saveMode,
                                  int32_t saveForm) noexcept;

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
