# The UI kit's pictures, compiled into the library as Qt resources:
#   :/morlane/images/<name>.svg   our own drawings (resources/images)
#   :/morlane/symbols/<name>.svg  symbols from the pinned icon set, named by
#                                 their system names (symbols.txt), with the
#                                 set's LICENSE beside them
# Included by morlane_ui_library with `target` naming the library.

set(_symbol_list ${CMAKE_CURRENT_SOURCE_DIR}/symbols.txt)
set(_symbol_dir ${CMAKE_CURRENT_BINARY_DIR}/symbols)
set(_symbol_script ${PROJECT_SOURCE_DIR}/scripts/ui-kit/make-symbols.sh)
file(STRINGS ${_symbol_list} _symbol_lines REGEX "^[^#]")
set(_symbol_files ${_symbol_dir}/LICENSE)
foreach(_line IN LISTS _symbol_lines)
  string(REGEX MATCH "^[^ \t]+" _symbol "${_line}")
  if(_symbol)
    list(APPEND _symbol_files ${_symbol_dir}/${_symbol}.svg)
  endif()
endforeach()
add_custom_command(
  OUTPUT ${_symbol_files}
  COMMAND ${_symbol_script} ${_symbol_list} ${_symbol_dir}
  DEPENDS ${_symbol_script} ${_symbol_list} ${PROJECT_SOURCE_DIR}/scripts/ui-kit/package-lock.json
  COMMENT "Preparing the UI kit's symbol pictures"
  VERBATIM)
qt_add_resources(${target} morlane_ui_kit_symbols
  PREFIX /morlane/symbols BASE ${_symbol_dir} FILES ${_symbol_files})

file(GLOB _images CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/resources/images/*.svg)
qt_add_resources(${target} morlane_ui_kit_images
  PREFIX /morlane/images BASE ${PROJECT_SOURCE_DIR}/resources/images FILES ${_images})

# The list is read again by the tests that check every symbol resolves.
set(MORLANE_UI_KIT_SYMBOL_LIST ${_symbol_list} CACHE INTERNAL "The UI kit's symbol names")
