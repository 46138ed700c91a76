# The built-in timing constants: data/default.tcon compiled into libvellamor
# as a byte array (VellamorLoadBuiltin reads it), and its importer metadata
# as a header for the vellamor command (target vellamor_builtin_tcon, include
# directory VELLAMOR_GENERATED_DIR).
set(VELLAMOR_BUILTIN_TCON ${PROJECT_SOURCE_DIR}/data/default.tcon)
set(VELLAMOR_GENERATED_DIR ${PROJECT_BINARY_DIR}/generated)
set(VELLAMOR_BUILTIN_SOURCE ${VELLAMOR_GENERATED_DIR}/builtin_tcon_text.cpp)
set(VELLAMOR_BUILTIN_HEADER ${VELLAMOR_GENERATED_DIR}/vellamor_builtin_metadata.h)
set(embed_script ${PROJECT_SOURCE_DIR}/cmake/embed_builtin_tcon.cmake)

file(MAKE_DIRECTORY ${VELLAMOR_GENERATED_DIR})
add_custom_command(
  OUTPUT ${VELLAMOR_BUILTIN_SOURCE} ${VELLAMOR_BUILTIN_HEADER}
  COMMAND ${CMAKE_COMMAND} -DTCON_FILE=${VELLAMOR_BUILTIN_TCON} -DOUTPUT_SOURCE=${VELLAMOR_BUILTIN_SOURCE}
          -DOUTPUT_HEADER=${VELLAMOR_BUILTIN_HEADER} -P ${embed_script}
  DEPENDS ${VELLAMOR_BUILTIN_TCON} ${embed_script}
  COMMENT "Embedding the built-in timing constants (data/default.tcon)"
  VERBATIM)
add_custom_target(vellamor_builtin_tcon DEPENDS ${VELLAMOR_BUILTIN_SOURCE} ${VELLAMOR_BUILTIN_HEADER})

target_sources(vellamor PRIVATE ${VELLAMOR_BUILTIN_SOURCE})
add_dependencies(vellamor vellamor_builtin_tcon)
