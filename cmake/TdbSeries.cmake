# SPDX-License-Identifier: BSD-3-Clause
# The TDB - TT series at the geocentre: the rows of
# data/sources/tdb-minus-tt-fb1990.csv and its JPL-mass companion turned into
# a C++ header of constants (tdb_series_terms.h in VELLAMOR_GENERATED_DIR),
# which src/calendar/scale_relations.cpp sums. The CSV files stay the one
# place the coefficients live.
set(VELLAMOR_TDB_SERIES ${PROJECT_SOURCE_DIR}/data/sources/tdb-minus-tt-fb1990.csv)
set(VELLAMOR_TDB_JPL_TERMS ${PROJECT_SOURCE_DIR}/data/sources/tdb-minus-tt-fb1990-jpl-masses.csv)
set(VELLAMOR_TDB_HEADER ${VELLAMOR_GENERATED_DIR}/tdb_series_terms.h)
set(tdb_script ${PROJECT_SOURCE_DIR}/cmake/embed_tdb_series.cmake)

file(MAKE_DIRECTORY ${VELLAMOR_GENERATED_DIR})
add_custom_command(
  OUTPUT ${VELLAMOR_TDB_HEADER}
  COMMAND ${CMAKE_COMMAND} -DSERIES_FILE=${VELLAMOR_TDB_SERIES} -DJPL_FILE=${VELLAMOR_TDB_JPL_TERMS}
          -DOUTPUT_HEADER=${VELLAMOR_TDB_HEADER} -P ${tdb_script}
  DEPENDS ${tdb_script} ${VELLAMOR_TDB_SERIES} ${VELLAMOR_TDB_JPL_TERMS}
  COMMENT "Generating the TDB - TT series terms (data/sources/tdb-minus-tt-fb1990*.csv)"
  VERBATIM)
add_custom_target(vellamor_tdb_series DEPENDS ${VELLAMOR_TDB_HEADER})

target_include_directories(vellamor PRIVATE ${VELLAMOR_GENERATED_DIR})
add_dependencies(vellamor vellamor_tdb_series)
