# SPDX-License-Identifier: BSD-3-Clause
# The built-in timing constants: data/default.tcon compiled into libvellamor
# as a byte array (VellamorLoadBuiltin reads it, VellamorGetBuiltinMetadata
# hands out its importer comment lines); target vellamor_builtin_tcon.
set(VELLAMOR_BUILTIN_TCON ${PROJECT_SOURCE_DIR}/data/default.tcon)
set(VELLAMOR_GENERATED_DIR ${PROJECT_BINARY_DIR}/generated)
set(VELLAMOR_BUILTIN_SOURCE ${VELLAMOR_GENERATED_DIR}/builtin_tcon_text.cpp)
set(embed_script ${PROJECT_SOURCE_DIR}/cmake/embed_builtin_tcon.cmake)

file(MAKE_DIRECTORY ${VELLAMOR_GENERATED_DIR})
add_custom_command(
  OUTPUT ${VELLAMOR_BUILTIN_SOURCE}
  COMMAND ${CMAKE_COMMAND} -DTCON_FILE=${VELLAMOR_BUILTIN_TCON} -DOUTPUT_SOURCE=${VELLAMOR_BUILTIN_SOURCE}
          -P ${embed_script}
  DEPENDS ${VELLAMOR_BUILTIN_TCON} ${embed_script}
  COMMENT "Embedding the built-in timing constants (data/default.tcon)"
  VERBATIM)
add_custom_target(vellamor_builtin_tcon DEPENDS ${VELLAMOR_BUILTIN_SOURCE})

target_sources(vellamor PRIVATE ${VELLAMOR_BUILTIN_SOURCE})
add_dependencies(vellamor vellamor_builtin_tcon)
