cmake_minimum_required(VERSION 3.25)
# The game-test harness against itself: each case puts its directives before the game of lines.gp
# (which prints "10", "a [b", "c;d]" and "e") and runs RunGameTest.cmake on it; a case passes or
# fails with the reason it names.
# The image cases compare the 2 x 2 grey PNGs of this folder, put where the game would save them.
# Called as: cmake -DPLAYER= -DGAMEPACK= -DIMAGECOMPARE= -DWORK= -P HarnessTest.cmake
file(READ ${CMAKE_CURRENT_LIST_DIR}/lines.gp game)
set(failures "")

# A case: its name, its directives (lines joined by '|'), and "" to pass or a text its failure
# report holds.
function(harness_case name directives reason)
  string(REPLACE "|" "\n" text "${directives}")
  file(MAKE_DIRECTORY ${WORK})
  file(WRITE ${WORK}/${name}.gp "${text}\n${game}")
  execute_process(
    COMMAND ${CMAKE_COMMAND} -DPLAYER=${PLAYER} -DGAMEPACK=${GAMEPACK} -DIMAGECOMPARE=${IMAGECOMPARE} -DSOURCE=${WORK}/${name}.gp
            -DWORK=${WORK}/${name} -P ${CMAKE_CURRENT_LIST_DIR}/../RunGameTest.cmake
    RESULT_VARIABLE result OUTPUT_VARIABLE out ERROR_VARIABLE err)
  string(REPLACE "\n" " " report "${err}")
  string(REGEX REPLACE " +" " " report "${report}")
  if(reason STREQUAL "")
    if(NOT result EQUAL 0)
      string(APPEND failures "${name}: failed: ${err}\n")
    endif()
  elseif(result EQUAL 0)
    string(APPEND failures "${name}: passed, expected a failure with '${reason}'\n")
  else()
    string(FIND "${report}" "${reason}" at)
    if(at EQUAL -1)
      string(APPEND failures "${name}: failed without '${reason}': ${err}\n")
    endif()
  endif()
  set(failures "${failures}" PARENT_SCOPE)
endfunction()

harness_case(whole_lines "# expect: 10|# expect: a [b|# expect: c;d]|# expect: e|# no-other: ^[a-z0-9]" "")
harness_case(part_of_a_line "# expect: 1" "output: missing or out of order: '1'")
harness_case(end_of_a_line "# expect: 0" "output: missing or out of order: '0'")
harness_case(out_of_order "# expect: e|# expect: 10" "output: missing or out of order: '10'")
harness_case(line_in_between "# expect: 10|# expect: e|# no-other: ^[a-z]"
             "'a [b' is not expected (no-other: ^[a-z])")
harness_case(line_after "# expect: 10|# no-other: ^e$" "'e' is not expected (no-other: ^e$)")
harness_case(stderr_without "# no-stderr: no such text" "")
harness_case(stderr_with "# nogame|# args: -game @WORK@/absent.win|# exit: 1|# no-stderr: absent.win"
             "stderr holds 'absent.win'")
harness_case(matched_lines "# expect: 10|# expect-match: ^a .b$|# expect-match: d.$|# expect: e|# no-other: ^[a-z0-9]" "")
harness_case(match_out_of_order "# expect: e|# expect-match: ^1" "output: missing or out of order: '^1'")
harness_case(match_part_only "# expect-match: ^a$" "output: missing or out of order: '^a$'")
harness_case(kind_not_given "# expect: 10|# no-other: ^x" "")
# The first run must end well too; the checked run's report names it.
harness_case(first_run "# first-run|# expect: 10|# exists: output-first.log" "")
harness_case(first_run_fails "# first-run|# nogame|# args: -game @WORK@/absent.win|# exit: 1"
  "first run: exit code 1")
set(here ${CMAKE_CURRENT_LIST_DIR})
harness_case(image_same "# file: ${here}/grey64.png shot.png|# image: shot.png ${here}/grey64.png" "")
harness_case(image_one_channel_off "# file: ${here}/grey66.png shot.png|# image: shot.png ${here}/grey64.png"
             "(1, 1): 424040ff, expected 404040ff")
harness_case(image_within_tolerance "# file: ${here}/grey66.png shot.png|# image: shot.png ${here}/grey64.png 2" "")
harness_case(image_beyond_tolerance "# file: ${here}/grey66.png shot.png|# image: shot.png ${here}/grey64.png 1"
             "1 pixels differ by more than 1 (at most 2)")
harness_case(image_size "# file: ${here}/grey64_wide.png shot.png|# image: shot.png ${here}/grey64.png 255"
             "size 3x2, expected 2x2")
harness_case(image_not_saved "# image: shot.png ${here}/grey64.png" "missing file shot.png")

if(NOT failures STREQUAL "")
  message(FATAL_ERROR "${failures}")
endif()
