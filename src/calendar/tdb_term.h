// SPDX-License-Identifier: BSD-3-Clause
// One term of the TDB - TT series: amplitude * T^power * sin(frequency * T +
// phase), T in Julian millennia of TDB from J2000.0. The generated header
// tdb_series_terms.h (cmake/embed_tdb_series.cmake, from data/sources/)
// holds the terms; scale_relations.cpp sums them.
#ifndef VELLAMOR_SRC_CALENDAR_TDB_TERM_H
#define VELLAMOR_SRC_CALENDAR_TDB_TERM_H

namespace vellamor::detail {

struct TdbTerm {
  int power;         // 0..4
  double amplitude;  // s
  double frequency;  // rad per Julian millennium
  double phase;      // rad
};

}  // namespace vellamor::detail

#endif  // VELLAMOR_SRC_CALENDAR_TDB_TERM_H
