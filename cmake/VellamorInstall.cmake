# SPDX-License-Identifier: BSD-3-Clause
# Installation: `cmake --install <build> [--prefix DIR]` puts into the prefix
#   lib/        libvellamor, liborvinta, libpalundra (SONAME .so.<major>)
#   include/    vellamor/*.h, orvinta/orvinta.h, palundra/palundra.h
#   lib/cmake/Vellamor/   the CMake package: find_package(Vellamor CONFIG)
#                         gives Vellamor::vellamor (and Vellamor::orvinta,
#                         Vellamor::palundra, which it links publicly)
#   lib/pkgconfig/vellamor.pc
#   bin/vellamor          the command
#   share/vellamor/       the built-in data and the IERS files it was made from
#   share/doc/Vellamor/LICENSE
#   the Python binding, see python/CMakeLists.txt
#
# Every installed binary finds its sibling libraries through a RUNPATH
# relative to itself, so a prefix can be moved or unpacked anywhere.
include(CMakePackageConfigHelpers)

set(VELLAMOR_INSTALL_CMAKEDIR ${CMAKE_INSTALL_LIBDIR}/cmake/Vellamor
    CACHE STRING "Where the CMake package files go, relative to the prefix")
set(VELLAMOR_INSTALL_PKGCONFIGDIR ${CMAKE_INSTALL_LIBDIR}/pkgconfig
    CACHE STRING "Where vellamor.pc goes, relative to the prefix")

add_library(Vellamor::orvinta ALIAS orvinta)
add_library(Vellamor::palundra ALIAS palundra)

# ---- Libraries and headers ------------------------------------------------
foreach(library vellamor orvinta palundra)
  set_target_properties(${library} PROPERTIES INSTALL_RPATH "$ORIGIN")
endforeach()

install(TARGETS vellamor orvinta palundra
  EXPORT VellamorTargets
  LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}
  ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR}
  RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR}
  INCLUDES DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})

install(DIRECTORY ${PROJECT_SOURCE_DIR}/include/vellamor
  DESTINATION ${CMAKE_INSTALL_INCLUDEDIR} FILES_MATCHING PATTERN "*.h")
install(DIRECTORY ${PROJECT_SOURCE_DIR}/platform/orvinta/include/orvinta
                  ${PROJECT_SOURCE_DIR}/platform/palundra/include/palundra
  DESTINATION ${CMAKE_INSTALL_INCLUDEDIR} FILES_MATCHING PATTERN "*.h")

# ---- The command and the built-in data ------------------------------------
# The command (target vellamor_command, tools/) finds the libraries from bin/.
file(RELATIVE_PATH command_to_libdir ${CMAKE_INSTALL_FULL_BINDIR} ${CMAKE_INSTALL_FULL_LIBDIR})
set_target_properties(vellamor_command PROPERTIES INSTALL_RPATH "$ORIGIN/${command_to_libdir}")
install(TARGETS vellamor_command RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})

# VELLAMOR_INSTALL_DATADIR (set at the top level) is where the built-in
# timing constants go; the IERS files they were made from and data/README.md
# travel with them for provenance.
install(DIRECTORY ${PROJECT_SOURCE_DIR}/data/ DESTINATION ${VELLAMOR_INSTALL_DATADIR})
# The licence travels with the binaries, as it asks.
install(FILES ${PROJECT_SOURCE_DIR}/LICENSE DESTINATION ${CMAKE_INSTALL_DOCDIR})

# ---- CMake package -------------------------------------------------------
install(EXPORT VellamorTargets NAMESPACE Vellamor:: DESTINATION ${VELLAMOR_INSTALL_CMAKEDIR})
configure_package_config_file(${PROJECT_SOURCE_DIR}/cmake/VellamorConfig.cmake.in
  ${PROJECT_BINARY_DIR}/VellamorConfig.cmake
  INSTALL_DESTINATION ${VELLAMOR_INSTALL_CMAKEDIR}
  PATH_VARS CMAKE_INSTALL_INCLUDEDIR VELLAMOR_INSTALL_DATADIR CMAKE_INSTALL_BINDIR)
write_basic_package_version_file(${PROJECT_BINARY_DIR}/VellamorConfigVersion.cmake
  VERSION ${PROJECT_VERSION} COMPATIBILITY SameMajorVersion)
install(FILES ${PROJECT_BINARY_DIR}/VellamorConfig.cmake ${PROJECT_BINARY_DIR}/VellamorConfigVersion.cmake
  DESTINATION ${VELLAMOR_INSTALL_CMAKEDIR})

# ---- pkg-config ----------------------------------------------------------
# The .pc file holds absolute paths, so it is written at install time, when
# the prefix is known (`cmake --install --prefix` may differ from the
# configured CMAKE_INSTALL_PREFIX). A relocatable ${pcfiledir} form would
# put -I/usr/lib/.../../../include on compile lines for a /usr install, which
# pkg-config cannot recognise as a system directory.
foreach(dir LIBDIR INCLUDEDIR)
  if(IS_ABSOLUTE "${CMAKE_INSTALL_${dir}}")
    set(VELLAMOR_PC_${dir} "${CMAKE_INSTALL_${dir}}")
  else()
    set(VELLAMOR_PC_${dir} "\${prefix}/${CMAKE_INSTALL_${dir}}")
  endif()
endforeach()
if(IS_ABSOLUTE "${VELLAMOR_INSTALL_DATADIR}")
  set(VELLAMOR_PC_DATADIR "${VELLAMOR_INSTALL_DATADIR}")
else()
  set(VELLAMOR_PC_DATADIR "\${prefix}/${VELLAMOR_INSTALL_DATADIR}")
endif()
set(VELLAMOR_PC_PREFIX "@VELLAMOR_PC_PREFIX@")  # filled in at install time
configure_file(${PROJECT_SOURCE_DIR}/cmake/vellamor.pc.in ${PROJECT_BINARY_DIR}/vellamor.pc.in @ONLY)
install(CODE "
  set(VELLAMOR_PC_PREFIX \"\${CMAKE_INSTALL_PREFIX}\")
  set(pc_file \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${VELLAMOR_INSTALL_PKGCONFIGDIR}/vellamor.pc\")
  if(IS_ABSOLUTE \"${VELLAMOR_INSTALL_PKGCONFIGDIR}\")
    set(pc_file \"\$ENV{DESTDIR}${VELLAMOR_INSTALL_PKGCONFIGDIR}/vellamor.pc\")
  endif()
  message(STATUS \"Installing: \${pc_file}\")
  configure_file(\"${PROJECT_BINARY_DIR}/vellamor.pc.in\" \"\${pc_file}\" @ONLY)
  list(APPEND CMAKE_INSTALL_MANIFEST_FILES \"\${pc_file}\")
")
