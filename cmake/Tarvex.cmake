# Helpers shared by the subsystem folders.
#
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

# tarvex_unit_tests(<subsystem> [DEPS ...]) builds tests/unit/<subsystem>/*.cpp into one
# GoogleTest executable, registered with CTest under the label <subsystem>: each test in a
# process of its own, and the whole executable in one process (<subsystem>_tests.whole, also
# labelled "whole").
function(tarvex_unit_tests name)
  cmake_parse_arguments(ARG "" "" "DEPS" ${ARGN})
  file(GLOB srcs CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/tests/unit/${name}/*.cpp)
  if(NOT srcs)
    return()
  endif()
  add_executable(${name}_tests ${srcs})
  set_target_properties(${name}_tests PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
  target_link_libraries(${name}_tests PRIVATE ${ARG_DEPS} GTest::gtest GTest::gtest_main)
  target_include_directories(${name}_tests PRIVATE ${PROJECT_SOURCE_DIR}/tests/unit)
  # Tests ask for impossible sizes on purpose; under the sanitizers those must fail softly.
  set(env "ASAN_OPTIONS=allocator_may_return_null=1;SDL_VIDEODRIVER=offscreen;SDL_AUDIODRIVER=dummy")
  gtest_discover_tests(${name}_tests DISCOVERY_TIMEOUT 30 PROPERTIES LABELS ${name} ENVIRONMENT "${env}")
  # The whole binary once more as one process: no test may depend on running alone, nor leave
  # state behind that another test trips over.
  add_test(NAME ${name}_tests.whole COMMAND ${name}_tests --gtest_brief=1)
  set_tests_properties(${name}_tests.whole PROPERTIES LABELS "${name};whole" TIMEOUT 900 ENVIRONMENT "${env}")
endfunction()
