# SPDX-License-Identifier: BSD-3-Clause
# Each shared library exports only its interface: a linker version script
# (cmake/<library>.map) on top of hidden visibility. tests/ checks the result
# with nm (exported_symbols_* tests).
foreach(library vellamor orvinta palundra)
  set(map ${CMAKE_CURRENT_LIST_DIR}/${library}.map)
  target_link_options(${library} PRIVATE "LINKER:--version-script=${map}")
  set_property(TARGET ${library} APPEND PROPERTY LINK_DEPENDS ${map})
endforeach()
