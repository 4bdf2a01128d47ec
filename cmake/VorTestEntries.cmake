# Run after a test program links (cmake -P): lists its test suites and writes one CTest entry per suite, so the
# suites of a big program run side by side and a suite added later gets its entry without anyone listing it.
# Inputs: PROGRAM, NAME, ENTRIES (the file to write), RUNNER, ENVIRONMENT, EXTRA_ENVIRONMENT, TIMEOUT.
execute_process(
  COMMAND "${CMAKE_COMMAND}" -E env QT_QPA_PLATFORM=offscreen ASAN_OPTIONS=detect_leaks=0 "${PROGRAM}" --gtest_list_tests
  OUTPUT_VARIABLE listing ERROR_VARIABLE errors RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "${NAME} --gtest_list_tests failed (${result}):\n${errors}")
endif()

# A suite's line is its name and a dot, with type parameters as a comment; its tests are indented below it.
string(REGEX REPLACE "  #[^\n]*" "" listing "${listing}")
string(REPLACE ";" "" listing "${listing}")
string(REPLACE "\n" ";" lines "${listing}")
set(suites "")
set(counts "")
set(count 0)
foreach(line IN LISTS lines)
  if(line MATCHES "^([A-Za-z_][A-Za-z0-9_/]*)\\.$")
    if(suites)
      list(APPEND counts ${count})
    endif()
    list(APPEND suites "${CMAKE_MATCH_1}")
    set(count 0)
  elseif(line MATCHES "^  [A-Za-z_]")
    math(EXPR count "${count} + 1")
  endif()
endforeach()
if(NOT suites)
  message(FATAL_ERROR "${NAME} lists no test suite:\n${listing}")
endif()
list(APPEND counts ${count})

list(APPEND ENVIRONMENT ${EXTRA_ENVIRONMENT})
set(content "")
foreach(suite count IN ZIP_LISTS suites counts)
  set(entry "${NAME}.${suite}")
  # A suite that runs two or three programs side by side holds as many processors, so that on a small machine
  # CTest starts nothing beside it that would starve them.
  set(processors 1)
  if(suite MATCHES "Three(Clients|Users)Test$|EndToEndTest$")
    set(processors 3)
  elseif(suite MATCHES "TwoClientsTest$")
    set(processors 2)
  endif()
  # Each entry runs in a fresh home and temporary folder of its own. Without timings yet, CTest starts the
  # suites with most tests first.
  string(APPEND content
    "add_test([==[${entry}]==] \"${RUNNER}\" \"${PROGRAM}\" --gtest_brief=1"
    " [==[--gtest_filter=${suite}.*]==])\n"
    "set_tests_properties([==[${entry}]==] PROPERTIES ENVIRONMENT [==[${ENVIRONMENT}]==] TIMEOUT ${TIMEOUT}"
    " COST ${count} PROCESSORS ${processors} LABELS ${NAME})\n")
endforeach()
file(CONFIGURE OUTPUT "${ENTRIES}" CONTENT "${content}" @ONLY)
