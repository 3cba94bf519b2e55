# Shared compile settings and the two helpers every folder uses, so a new
# subsystem adds itself with a few lines and the rules stay in one place.

add_library(morlane_options INTERFACE)
target_compile_features(morlane_options INTERFACE cxx_std_20)
# Records are aggregates built with designated initializers that leave
# defaulted members out on purpose.
target_compile_options(morlane_options INTERFACE -Wall -Wextra -Wno-missing-field-initializers)
# The many sanitized test programs link large static libraries: mold links
# each in a fraction of the time the default linker takes.
find_program(MORLANE_MOLD mold)
if(MORLANE_MOLD)
  target_link_options(morlane_options INTERFACE -fuse-ld=mold)
endif()

# Toolkit-free targets (and the tests that link them) get the sanitizers.
add_library(morlane_core_options INTERFACE)
target_link_libraries(morlane_core_options INTERFACE morlane_options)
if(MORLANE_SANITIZE AND MORLANE_TSAN)
  message(FATAL_ERROR "MORLANE_SANITIZE and MORLANE_TSAN cannot share a build: use two build folders")
endif()
if(MORLANE_SANITIZE)
  set(_morlane_san -fsanitize=address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer)
  target_compile_options(morlane_core_options INTERFACE ${_morlane_san})
  target_link_options(morlane_core_options INTERFACE ${_morlane_san})
endif()
if(MORLANE_TSAN)
  set(_morlane_tsan -fsanitize=thread -fno-omit-frame-pointer)
  target_compile_options(morlane_core_options INTERFACE ${_morlane_tsan})
  target_link_options(morlane_core_options INTERFACE ${_morlane_tsan})
endif()

# Test programs: a wait helper's result says whether the awaited thing
# happened, so ignoring it is an error, not a warning.
add_library(morlane_test_options INTERFACE)
target_compile_options(morlane_test_options INTERFACE -Werror=unused-result)

# Qt targets: strict string conversions and explicit connection contexts.
add_library(morlane_ui_options INTERFACE)
target_link_libraries(morlane_ui_options INTERFACE morlane_options)
target_compile_definitions(morlane_ui_options INTERFACE QT_NO_CAST_FROM_ASCII QT_NO_CONTEXTLESS_CONNECT)
# They link the sanitized core, so in a sanitizer build they carry the same
# instrumentation (the tests that host them switch leak checks off: Qt and the
# GL driver keep allocations for the life of the process).
if(MORLANE_SANITIZE)
  target_compile_options(morlane_ui_options INTERFACE ${_morlane_san})
  target_link_options(morlane_ui_options INTERFACE ${_morlane_san})
endif()

# morlane_core_library(<target> DEPS <libs...>)
# A static library from every .cpp in the calling folder; headers are included
# as "<folder>/<Header>.h" from the source root.
function(morlane_core_library target)
  cmake_parse_arguments(ARG "" "" "DEPS" ${ARGN})
  file(GLOB _sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  add_library(${target} STATIC ${_sources})
  target_include_directories(${target} PUBLIC ${PROJECT_SOURCE_DIR})
  target_link_libraries(${target} PUBLIC morlane_core_options ${ARG_DEPS})
  set_property(GLOBAL APPEND PROPERTY MORLANE_CORE_LIBRARIES ${target})
endfunction()

# morlane_register_suites(<program> LABELS <labels...> [ENVIRONMENT <vars...>] [LOCK <resource>])
# Registers a GoogleTest program with CTest, one test per suite, found when
# CTest starts (so a program's cases never need a configure step to show up).
function(morlane_register_suites name)
  cmake_parse_arguments(ARG "" "LOCK" "LABELS;ENVIRONMENT" ${ARGN})
  set(_include ${CMAKE_CURRENT_BINARY_DIR}/${name}_suites.cmake)
  string(CONCAT _content
    "set(_program [==[${name}]==])\n"
    "set(_executable [==[$<TARGET_FILE:${name}>]==])\n"
    "set(_labels [==[${ARG_LABELS}]==])\n"
    "set(_environment [==[${ARG_ENVIRONMENT}]==])\n"
    "set(_lock [==[${ARG_LOCK}]==])\n"
    "include([==[${PROJECT_SOURCE_DIR}/cmake/AddTestSuites.cmake]==])\n")
  file(GENERATE OUTPUT ${_include} CONTENT "${_content}")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${_include})
endfunction()

# morlane_test(<folder-label> <name> [SLOW] SOURCES <files...> DEPS <libs...>)
# One GoogleTest program; its suites become CTest tests labelled with the
# folder, so `ctest -L <folder>` runs one subsystem. SLOW adds the label
# `slow` for programs whose suites take many seconds (real servers, real
# processes), so a quick run can leave them out with `-LE slow`.
function(morlane_test label name)
  cmake_parse_arguments(ARG "SLOW" "" "SOURCES;DEPS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE morlane_test_options morlane_test_support ${ARG_DEPS} GTest::gtest GTest::gmock GTest::gtest_main)
  set(_labels ${label})
  if(ARG_SLOW)
    list(APPEND _labels slow)
  endif()
  morlane_register_suites(${name} LABELS ${_labels}
    ENVIRONMENT "MORLANE_TEST_DATA=${PROJECT_SOURCE_DIR}/tests/data")
endfunction()

# morlane_ui_library(<target> [FOLDERS <subfolders...>] DEPS <libs...>)
# A static Qt library from every .cpp in the calling folder (and the given
# subfolders, "." being the folder itself), with moc run on the headers
# beside them. A listed folder that holds a resources.cmake adds its Qt
# resources there (pictures, pages made at build time); it is included with
# `target` naming the library.
function(morlane_ui_library target)
  cmake_parse_arguments(ARG "" "" "FOLDERS;DEPS" ${ARGN})
  if(NOT ARG_FOLDERS)
    set(ARG_FOLDERS .)
  endif()
  set(_sources)
  foreach(_folder IN LISTS ARG_FOLDERS)
    file(GLOB _found CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/${_folder}/*.cpp)
    list(APPEND _sources ${_found})
  endforeach()
  add_library(${target} STATIC ${_sources})
  set_target_properties(${target} PROPERTIES AUTOMOC ON)
  target_include_directories(${target} PUBLIC ${PROJECT_SOURCE_DIR})
  target_link_libraries(${target} PUBLIC morlane_ui_options ${ARG_DEPS})
  foreach(_folder IN LISTS ARG_FOLDERS)
    if(EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/${_folder}/resources.cmake)
      include(${CMAKE_CURRENT_SOURCE_DIR}/${_folder}/resources.cmake)
    endif()
  endforeach()
endfunction()

# morlane_ui_test(<folder-label> <name> [X11] [FOCUS] [SLOW] SOURCES <files...> DEPS <libs...>)
# A GoogleTest program with a QApplication. Without X11 it runs on Qt's
# offscreen platform and needs no display; X11 runs it on the test desktop's
# display (web views, real windows); FOCUS runs it one at a time with the
# other tests that need keyboard focus or window stacking, on the test
# desktop's second display, where no other test's window takes the focus.
# Programs that need the test desktop are labelled `desktop`, so
# `ctest -LE desktop` runs everything that needs no display.
function(morlane_ui_test label name)
  cmake_parse_arguments(ARG "X11;FOCUS;SLOW" "" "SOURCES;DEPS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  set_target_properties(${name} PROPERTIES AUTOMOC ON)
  target_link_libraries(${name} PRIVATE morlane_test_options morlane_ui_test_support ${ARG_DEPS})
  set(_env
    "MORLANE_TEST_DATA=${PROJECT_SOURCE_DIR}/tests/data"
    "MORLANE_SCREENSHOTS=${PROJECT_BINARY_DIR}/screenshots"
    "ASAN_OPTIONS=detect_leaks=0:new_delete_type_mismatch=0:abort_on_error=1")
  set(_labels ${label} ui)
  if(NOT ARG_X11 AND NOT ARG_FOCUS)
    list(APPEND _env "QT_QPA_PLATFORM=offscreen")
  else()
    list(APPEND _labels desktop)
  endif()
  if(ARG_SLOW)
    list(APPEND _labels slow)
  endif()
  set(_lock "")
  if(ARG_FOCUS)
    set(_lock desktop_focus)
    list(APPEND _env "MORLANE_FOCUS_TEST=1")
  endif()
  morlane_register_suites(${name} LABELS ${_labels} ENVIRONMENT ${_env} LOCK "${_lock}")
endfunction()
