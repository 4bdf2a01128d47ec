# Autogen under Ninja reruns only when a file of its last run changes, so a file added to a globbed
# source list goes unseen. Reading a generated list of the sources here, rewritten only on change,
# puts that list among the directory's list files, which autogen watches.
function(vor_autogen_sources_dep target)
  get_target_property(sources ${target} SOURCES)
  set(list_file "${CMAKE_CURRENT_BINARY_DIR}/${target}_sources.cmake")
  string(REPLACE ";" "\n# " content "${sources}")
  file(CONFIGURE OUTPUT "${list_file}" CONTENT "# ${content}\n")
  include("${list_file}")
endfunction()

# vor_library(<name> [SHARED|MODULE] SOURCES ... [LIBS ...] [PUBLIC_INCLUDE dir])
# A subsystem library; its folder is on the include path of everything that links it.
function(vor_library name)
  cmake_parse_arguments(ARG "SHARED;MODULE" "" "SOURCES;LIBS" ${ARGN})
  set(kind STATIC)
  if(ARG_SHARED)
    set(kind SHARED)
  elseif(ARG_MODULE)
    set(kind MODULE)
  endif()
  add_library(${name} ${kind} ${ARG_SOURCES})
  vor_autogen_sources_dep(${name})
  target_include_directories(${name} PUBLIC "${CMAKE_CURRENT_SOURCE_DIR}")
  if(ARG_LIBS)
    target_link_libraries(${name} PUBLIC ${ARG_LIBS})
  endif()
endfunction()

# vor_test(<name> SOURCES ... [LIBS ...] [QT])
# A GoogleTest program; QT gives it a QApplication (offscreen) before the tests run.
function(vor_test name)
  if(NOT VOR_TESTS)
    return()
  endif()
  cmake_parse_arguments(ARG "QT" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  vor_autogen_sources_dep(${name})
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY "${CMAKE_BINARY_DIR}/tests")
  if(ARG_QT)
    target_link_libraries(${name} PRIVATE vor_test_qtmain)
  else()
    target_link_libraries(${name} PRIVATE GTest::gtest_main)
  endif()
  target_link_libraries(${name} PRIVATE vor_test_support GTest::gmock ${ARG_LIBS})
  # Folders reach the tests as compile-time texts: the discovered tests' properties keep one variable only.
  target_compile_definitions(${name} PRIVATE
    VOR_SOURCE_DIR="${CMAKE_SOURCE_DIR}" VOR_BIN_DIR="${CMAKE_BINARY_DIR}/bin")
  gtest_discover_tests(${name}
    DISCOVERY_MODE PRE_TEST
    PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen" TIMEOUT 120)
endfunction()

# vor_bench(<name> SOURCES ... [LIBS ...])
function(vor_bench name)
  if(NOT VOR_BENCH)
    return()
  endif()
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
  find_package(benchmark REQUIRED)
  add_executable(${name} ${ARG_SOURCES})
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY "${CMAKE_BINARY_DIR}/bench")
  target_link_libraries(${name} PRIVATE benchmark::benchmark_main ${ARG_LIBS})
endfunction()
