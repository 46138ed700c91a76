# SPDX-License-Identifier: BSD-3-Clause
# Writes the TDB - TT series as C++ constants, run as
#   cmake -DSERIES_FILE=... -DJPL_FILE=... -DOUTPUT_HEADER=... -P embed_tdb_series.cmake
# Each data row "power,amplitude_s,frequency_rad_per_millennium,phase_rad"
# becomes {power, amplitude, frequency, phase} with the numbers copied as
# written, so the compiler rounds each decimal to its double exactly once.
# Comment lines (#) and the column-name line are skipped; any other line
# that is not four number-like fields stops the build here, and a field that
# is no valid number stops it at the compiler.
set(number "[-+0-9.eE]+")

function(read_terms file result count)
  file(STRINGS "${file}" lines)
  set(terms "")
  set(rows 0)
  foreach(line IN LISTS lines)
    if(line MATCHES "^#" OR line STREQUAL "" OR line STREQUAL "power,amplitude_s,frequency_rad_per_millennium,phase_rad")
      continue()
    endif()
    if(NOT line MATCHES "^[0-4],${number},${number},${number}$")
      message(FATAL_ERROR "${file}: not a row of four numbers: '${line}'")
    endif()
    string(REPLACE "," ", " row "${line}")
    string(APPEND terms "    {${row}},\n")
    math(EXPR rows "${rows} + 1")
  endforeach()
  set(${result} "${terms}" PARENT_SCOPE)
  set(${count} ${rows} PARENT_SCOPE)
endfunction()

read_terms("${SERIES_FILE}" series_terms series_count)
read_terms("${JPL_FILE}" jpl_terms jpl_count)

file(WRITE "${OUTPUT_HEADER}"
"// Generated from data/sources/tdb-minus-tt-fb1990.csv and
// tdb-minus-tt-fb1990-jpl-masses.csv by cmake/embed_tdb_series.cmake: do not edit.
#ifndef VELLAMOR_TDB_SERIES_TERMS_H
#define VELLAMOR_TDB_SERIES_TERMS_H

#include <array>

#include \"calendar/tdb_term.h\"

namespace vellamor::detail {

// Fairhead & Bretagnon (1990), in the order of the source.
inline constexpr std::array<TdbTerm, ${series_count}> kFairheadBretagnonTerms = {{
${series_terms}}};

// The adjustment to JPL planetary masses.
inline constexpr std::array<TdbTerm, ${jpl_count}> kJplMassTerms = {{
${jpl_terms}}};

}  // namespace vellamor::detail

#endif  // VELLAMOR_TDB_SERIES_TERMS_H
")
