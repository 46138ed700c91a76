// The timing-constants table: records, the shared table, lookup and
// time-scale conversion.
//
// (Summary comment to be completed with the table.)
#ifndef VELLAMOR_TCON_H
#define VELLAMOR_TCON_H

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "vellamor/export.h"

namespace vellamor {

// The timing constants in force from one epoch on.
struct Tconstrecord {
  double ds50UTC = 0.0;      // epoch, ds50 UTC
  double taiMinusUTC = 0.0;  // s
  double ut1MinusUTC = 0.0;  // s, at the epoch
  double ut1Rate = 0.0;      // s/day (ms/day at the C exports)
  double polarX = 0.0;       // arcsec
  double polarY = 0.0;       // arcsec
};

// One instant in four time scales.
struct Ds50timetypes {
  double ds50UTC = 0.0;
  double ds50UT1 = 0.0;
  double ds50TAI = 0.0;
  double ds50ET = 0.0;
};

// A caller-owned array of records (the optional table argument of the
// lookups; the derived records of a leap-second pair).
using Tconstarray = std::vector<Tconstrecord>;

// ---- The shared table (writer access inside each) ----
VELLAMOR_API void tconaddrec(const Tconstrecord& record);
VELLAMOR_API void updatetconarr(std::span<const Tconstrecord> records);
VELLAMOR_API void trimtimebuf();
VELLAMOR_API int32_t cleartcon();
// ---- Readers ----
VELLAMOR_API bool tconisempty() noexcept;
VELLAMOR_API void gettimespan(int32_t& numRecs, double& firstDs50UTC, double& lastDs50UTC) noexcept;
// A copy of every record, taken under one reader access.
VELLAMOR_API std::vector<Tconstrecord> tconsnapshot();

// ---- Lookup and conversion ----
using OptionalRecords = std::optional<std::span<const Tconstrecord>>;
VELLAMOR_API Tconstrecord gettconst(double ds50UTC, OptionalRecords tconArr = std::nullopt) noexcept;
VELLAMOR_API Tconstrecord gettconsttai(double ds50TAI, OptionalRecords tconArr = std::nullopt) noexcept;
VELLAMOR_API double utc2tai(double ds50UTC, OptionalRecords tconArr = std::nullopt) noexcept;
VELLAMOR_API double utc2ut1(double ds50UTC, OptionalRecords tconArr = std::nullopt) noexcept;
VELLAMOR_API double utc2et(double ds50UTC, OptionalRecords tconArr = std::nullopt) noexcept;
VELLAMOR_API double tai2utc(double ds50TAI, OptionalRecords tconArr = std::nullopt) noexcept;
VELLAMOR_API double tai2ut1(double ds50TAI, OptionalRecords tconArr = std::nullopt) noexcept;
VELLAMOR_API Ds50timetypes utc2types(double ds50UTC, OptionalRecords tconArr = std::nullopt) noexcept;
VELLAMOR_API Ds50timetypes tai2types(double ds50TAI, OptionalRecords tconArr = std::nullopt) noexcept;
VELLAMOR_API double getleapsecondtime(double refDs50UTC, double taiMinusUTC) noexcept;

}  // namespace vellamor

#endif  // VELLAMOR_TCON_H
