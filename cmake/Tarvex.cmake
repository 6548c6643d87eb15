# Helpers shared by the subsystem folders.

# The code a run uses, laid out together. A process's code pages are resident wherever it has run,
# and the kernel maps a fault's whole 64 KB neighbourhood: with the functions in source order nearly
# every 64 KB of the program's 4 MB of code was resident once a data file was loaded, for 0.6 MB of
# functions run. With each function in a section of its own (-ffunction-sections), gold places the
# sections cmake/code_order.txt names together, in its order, after all the others (which keep
# their order). scripts/code_order.py writes the file from profiles of runs; a function it does not
# name costs only where it lies. Not in the sanitizer and fuzzing builds, nor without gold
# (binutils' ld.gold): the layout changes no behaviour.
find_program(TARVEX_GOLD ld.gold)
if(TARVEX_GOLD AND NOT TARVEX_SANITIZE AND NOT TARVEX_TSAN AND NOT TARVEX_FUZZ)
  set(TARVEX_CODE_ORDER ON)
endif()
set(TARVEX_CODE_ORDER_FILE ${PROJECT_SOURCE_DIR}/cmake/code_order.txt)

# tarvex_function_sections(<target>) puts each function of the target's own sources in a section of
# its own, for the layout above.
function(tarvex_function_sections target)
  if(TARVEX_CODE_ORDER)
    target_compile_options(${target} PRIVATE -ffunction-sections)
  endif()
endfunction()

# tarvex_code_order(<executable>...) links each executable with the layout above.
function(tarvex_code_order)
  if(NOT TARVEX_CODE_ORDER)
    return()
  endif()
  foreach(target IN LISTS ARGN)
    tarvex_function_sections(${target})
    # --rosegment: read-only data outside the executable segment, as ld lays it out.
    target_link_options(${target} PRIVATE -fuse-ld=gold
      "LINKER:--section-ordering-file,${TARVEX_CODE_ORDER_FILE}" "LINKER:--rosegment")
    set_property(TARGET ${target} APPEND PROPERTY LINK_DEPENDS ${TARVEX_CODE_ORDER_FILE})
  endforeach()
endfunction()

# tarvex_subsystem(<name> [DEPS ...] [EXCLUDE subfolder...]) builds every .cpp of the calling
# folder (and of its subfolders, except the EXCLUDE ones, which build a library of their own) into
# the static library tarvex_<name>. Sources are globbed so that new modules need no list edits;
# CONFIGURE_DEPENDS re-globs when files are added.
function(tarvex_subsystem name)
  cmake_parse_arguments(ARG "" "" "DEPS;EXCLUDE" ${ARGN})
  file(GLOB_RECURSE srcs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  foreach(sub IN LISTS ARG_EXCLUDE)
    list(FILTER srcs EXCLUDE REGEX "^${CMAKE_CURRENT_SOURCE_DIR}/${sub}/")
  endforeach()
  if(NOT srcs)
    # A folder whose first module is still being written: headers only for now.
    add_library(tarvex_${name} INTERFACE)
    target_include_directories(tarvex_${name} INTERFACE ${PROJECT_SOURCE_DIR}/src)
    target_link_libraries(tarvex_${name} INTERFACE ${ARG_DEPS})
    return()
  endif()
  add_library(tarvex_${name} STATIC ${srcs})
  tarvex_function_sections(tarvex_${name})
  set_property(GLOBAL APPEND PROPERTY TARVEX_LIBRARIES tarvex_${name})
  target_include_directories(tarvex_${name} PUBLIC ${PROJECT_SOURCE_DIR}/src)
  target_link_libraries(tarvex_${name} PUBLIC ${ARG_DEPS})
endfunction()

# tarvex_write_library_graph(<file>) writes one line per library of tarvex_subsystem:
# "<library> <archive> <library it links>...", the project's libraries it links directly (its link
# interface). tests/structure/library_graph.py reads it.
function(tarvex_write_library_graph out)
  get_property(libs GLOBAL PROPERTY TARVEX_LIBRARIES)
  set(text "")
  foreach(lib IN LISTS libs)
    get_target_property(deps ${lib} INTERFACE_LINK_LIBRARIES)
    set(line "${lib} $<TARGET_FILE:${lib}>")
    foreach(dep IN LISTS deps)
      if(dep MATCHES "^tarvex_")
        string(APPEND line " ${dep}")
      endif()
    endforeach()
    string(APPEND text "${line}\n")
  endforeach()
  file(GENERATE OUTPUT ${out} CONTENT "${text}")
endfunction()

# The unit-test executables share one precompiled header: GoogleTest and the standard headers most
# tests include (parsing them was most of a small test file's compile time). Its owner is a
# library of one empty file compiled as the tests are; ccache caches compiles that use it only
# when told it may (tarvex_unit_tests sets that for the test executables).
set(TARVEX_TEST_PCH_HEADERS <gtest/gtest.h> <algorithm> <cmath> <cstdint> <cstdio> <cstdlib>
  <cstring> <fstream> <functional> <limits> <map> <memory> <string> <utility> <vector>)
set(TARVEX_TEST_LAUNCHER "")
if(CCACHE_PROGRAM)
  find_program(ENV_PROGRAM env REQUIRED)
  set(TARVEX_TEST_LAUNCHER ${ENV_PROGRAM} CCACHE_SLOPPINESS=pch_defines,time_macros ${CCACHE_PROGRAM})
endif()

# Tests are compiled without optimisation: GoogleTest's expansions are most of a test file's code,
# and optimising them doubled the test files' compile time for no test that needs the speed.
set(TARVEX_TEST_COMPILE_OPTIONS -O0)

function(tarvex_test_pch)
  if(TARGET tarvex_test_pch)
    return()
  endif()
  set(stub ${CMAKE_BINARY_DIR}/tarvex_test_pch.cpp)
  file(CONFIGURE OUTPUT ${stub} CONTENT "// The owner of the unit tests' precompiled header.\n")
  add_library(tarvex_test_pch OBJECT ${stub})
  target_link_libraries(tarvex_test_pch PRIVATE GTest::gtest)
  target_precompile_headers(tarvex_test_pch PRIVATE ${TARVEX_TEST_PCH_HEADERS})
  target_compile_options(tarvex_test_pch PRIVATE ${TARVEX_TEST_COMPILE_OPTIONS})
  if(TARVEX_TEST_LAUNCHER)
    set_target_properties(tarvex_test_pch PROPERTIES CXX_COMPILER_LAUNCHER "${TARVEX_TEST_LAUNCHER}")
  endif()
endfunction()

# tarvex_unit_tests(<subsystem> [DEPS ...]) builds tests/unit/<subsystem>/*.cpp into one
# GoogleTest executable, registered with CTest under the label <subsystem> twice over:
# - each test in a process of its own (also labelled "single"), for running one test alone
#   (ctest -R) while working on it;
# - the whole executable in one process (<subsystem>_tests.whole, also labelled "whole"): no test
#   may leave state behind that another test trips over. GoogleTest prints each test's name as it
#   starts, so a crash or a hang names its test (the last "[ RUN      ]" line).
# scripts/test.sh runs the whole executables and leaves out the "single" runs.
function(tarvex_unit_tests name)
  cmake_parse_arguments(ARG "" "" "DEPS" ${ARGN})
  file(GLOB srcs CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/tests/unit/${name}/*.cpp)
  if(NOT srcs)
    return()
  endif()
  tarvex_test_pch()
  add_executable(${name}_tests ${srcs})
  set_target_properties(${name}_tests PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
  target_link_libraries(${name}_tests PRIVATE ${ARG_DEPS} GTest::gtest GTest::gtest_main)
  target_include_directories(${name}_tests PRIVATE ${PROJECT_SOURCE_DIR}/tests/unit)
  target_precompile_headers(${name}_tests REUSE_FROM tarvex_test_pch)
  target_compile_options(${name}_tests PRIVATE ${TARVEX_TEST_COMPILE_OPTIONS})
  if(TARVEX_TEST_LAUNCHER)
    set_target_properties(${name}_tests PROPERTIES CXX_COMPILER_LAUNCHER "${TARVEX_TEST_LAUNCHER}")
  endif()
  # Tests ask for impossible sizes on purpose; under the sanitizers those must fail softly.
  set(env "ASAN_OPTIONS=allocator_may_return_null=1;SDL_VIDEODRIVER=offscreen;SDL_AUDIODRIVER=dummy")
  gtest_discover_tests(${name}_tests DISCOVERY_TIMEOUT 30)
  # gtest_discover_tests splits a property's list into words (a second label would become a
  # property name, and only the first variable of the environment would be set): a script that
  # CTest reads after the discovered tests' own gives them their labels and environment.
  set(properties ${CMAKE_CURRENT_BINARY_DIR}/${name}_tests_properties.cmake)
  file(WRITE ${properties} "if(${name}_tests_TESTS)\n"
    "  set_tests_properties(\${${name}_tests_TESTS} PROPERTIES LABELS \"${name};single\" ENVIRONMENT \"${env}\")\n"
    "endif()\n")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${properties})
  add_test(NAME ${name}_tests.whole COMMAND ${name}_tests)
  set_tests_properties(${name}_tests.whole PROPERTIES LABELS "${name};whole" TIMEOUT 900 ENVIRONMENT "${env}")
endfunction()
