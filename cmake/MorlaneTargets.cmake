# Shared compile settings and the two helpers every folder uses, so a new
# subsystem adds itself with a few lines and the rules stay in one place.

add_library(morlane_options INTERFACE)
target_compile_features(morlane_options INTERFACE cxx_std_20)
# Records are aggregates built with designated initializers that leave
# defaulted members out on purpose.
target_compile_options(morlane_options INTERFACE -Wall -Wextra -Wno-missing-field-initializers)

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

# Qt targets: strict string conversions and explicit connection contexts.
add_library(morlane_ui_options INTERFACE)
target_link_libraries(morlane_ui_options INTERFACE morlane_options)
target_compile_definitions(morlane_ui_options INTERFACE QT_NO_CAST_FROM_ASCII QT_NO_CONTEXTLESS_CONNECT)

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

# morlane_test(<folder-label> <name> SOURCES <files...> DEPS <libs...>)
# One GoogleTest program; every test case becomes a CTest test labelled with
# its folder so `ctest -L <folder>` runs one subsystem.
function(morlane_test label name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE morlane_test_support ${ARG_DEPS} GTest::gtest GTest::gmock GTest::gtest_main)
  gtest_discover_tests(${name}
    DISCOVERY_MODE PRE_TEST
    PROPERTIES LABELS ${label} ENVIRONMENT "MORLANE_TEST_DATA=${PROJECT_SOURCE_DIR}/tests/data"
  )
endfunction()
