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

# Precompiled headers pay for themselves only where several sources share them (cmake/VorSharedPch.cmake
# decides, once every target is known).
set(VOR_PCH_MIN_SOURCES 4)
function(vor_cpp_count target count_var)
  get_target_property(sources ${target} SOURCES)
  list(FILTER sources INCLUDE REGEX "\\.cpp$")
  list(LENGTH sources count)
  set(${count_var} ${count} PARENT_SCOPE)
endfunction()

function(vor_precompile target header)
  if(VOR_PCH)
    set_property(GLOBAL APPEND PROPERTY VOR_PCH_USERS "${target}|${header}")
  endif()
endfunction()

function(vor_precompile_header target header)
  # Without the headers' times in it, a precompiled header that ccache hands out stays usable after the
  # system's headers were installed anew (their contents are in ccache's key, their times are not).
  if(CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
    target_compile_options(${target} PRIVATE "SHELL:-Xclang -fno-pch-timestamp")
  endif()
  target_precompile_headers(${target} PRIVATE "${PROJECT_SOURCE_DIR}/cmake/pch/${header}")
endfunction()

# A header of the target's own, where it has several sources.
function(vor_precompile_own target header)
  vor_cpp_count(${target} count)
  if(NOT count LESS VOR_PCH_MIN_SOURCES)
    vor_precompile_header(${target} ${header})
  endif()
endfunction()

# vor_concern_folders(<sources_var> <includes_var>)
# Appends the sources of every concern folder of the current directory (all but tests/) to <sources_var> and
# the folders to <includes_var>: a folder joins by existing.
function(vor_concern_folders sources_var includes_var)
  file(GLOB folders LIST_DIRECTORIES true ${CMAKE_CURRENT_SOURCE_DIR}/*)
  list(FILTER folders EXCLUDE REGEX "/tests$")
  set(sources ${${sources_var}})
  set(includes ${${includes_var}})
  foreach(folder IN LISTS folders)
    if(IS_DIRECTORY ${folder})
      file(GLOB folder_sources CONFIGURE_DEPENDS ${folder}/*.cpp)
      list(APPEND sources ${folder_sources})
      list(APPEND includes ${folder})
    endif()
  endforeach()
  set(${sources_var} ${sources} PARENT_SCOPE)
  set(${includes_var} ${includes} PARENT_SCOPE)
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
  vor_precompile(${name} VorPch.h)
endfunction()

# The tests see only the fonts scripts/deps.sh installs (tests/fonts.conf.in), whatever else the machine holds.
set(VOR_TEST_FONTCONFIG "${CMAKE_BINARY_DIR}/fontconfig/fonts.conf")
if(VOR_TESTS)
  set(VOR_FONT_CACHE "${CMAKE_BINARY_DIR}/fontconfig/cache")
  configure_file("${CMAKE_SOURCE_DIR}/tests/fonts.conf.in" "${VOR_TEST_FONTCONFIG}" @ONLY)
endif()

# CTest runs one entry per test suite (cmake/VorTestEntries.cmake writes them once the program links), each
# with the tests' platform and fonts and at most VOR_TEST_TIMEOUT seconds, so a hung suite fails alone. A program
# that needs more in its environment names it in its target property VOR_TEST_ENVIRONMENT ("NAME=value" items).
set(VOR_TEST_TIMEOUT 300)
# A change to the script writes the entries anew: it reconfigures, and its hash in the command relinks.
set(VOR_TEST_ENTRIES_SCRIPT "${PROJECT_SOURCE_DIR}/cmake/VorTestEntries.cmake")
set_property(DIRECTORY "${PROJECT_SOURCE_DIR}" APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${VOR_TEST_ENTRIES_SCRIPT}")
file(MD5 "${VOR_TEST_ENTRIES_SCRIPT}" VOR_TEST_ENTRIES_HASH)
function(vor_test_entries name)
  set(entries "${CMAKE_CURRENT_BINARY_DIR}/${name}_entries.cmake")
  add_custom_command(TARGET ${name} POST_BUILD
    COMMAND "${CMAKE_COMMAND}" -D "PROGRAM=$<TARGET_FILE:${name}>" -D "NAME=${name}" -D "ENTRIES=${entries}"
      -D "RUNNER=${PROJECT_SOURCE_DIR}/tests/support/run_in_home.sh"
      -D "ENVIRONMENT=QT_QPA_PLATFORM=offscreen$<SEMICOLON>FONTCONFIG_FILE=${VOR_TEST_FONTCONFIG}"
      -D "EXTRA_ENVIRONMENT=$<JOIN:$<TARGET_PROPERTY:${name},VOR_TEST_ENVIRONMENT>,$<SEMICOLON>>"
      -D "TIMEOUT=${VOR_TEST_TIMEOUT}" -D "SCRIPT_HASH=${VOR_TEST_ENTRIES_HASH}" -P "${VOR_TEST_ENTRIES_SCRIPT}"
    BYPRODUCTS "${entries}"
    VERBATIM)
  # Before its first build a program shows as one entry that fails, so an unbuilt program is never a pass.
  set(include_file "${CMAKE_CURRENT_BINARY_DIR}/${name}_include.cmake")
  file(WRITE "${include_file}"
    "if(EXISTS [==[${entries}]==])\n"
    "  include([==[${entries}]==])\n"
    "else()\n"
    "  add_test([==[${name}_NOT_BUILT]==] [==[${name}_NOT_BUILT]==])\n"
    "endif()\n")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES "${include_file}")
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
  vor_precompile(${name} VorTestPch.h)
  target_compile_definitions(${name} PRIVATE
    VOR_SOURCE_DIR="${CMAKE_SOURCE_DIR}" VOR_BIN_DIR="${CMAKE_BINARY_DIR}/bin")
  vor_test_entries(${name})
endfunction()

# vor_uses_media_module(<target>)
# A test program that reaches the system's devices through the media library (CLIENT/Libs/media) has it built
# and finds it where the program's libraries are.
function(vor_uses_media_module target)
  if(NOT TARGET ${target})
    return()
  endif()
  add_dependencies(${target} Vormedia)
  set_property(TARGET ${target} APPEND PROPERTY BUILD_RPATH "${CMAKE_LIBRARY_OUTPUT_DIRECTORY}")
endfunction()

# vor_bench(<name> [OWN_MAIN] SOURCES ... [LIBS ...])
function(vor_bench name)
  if(NOT VOR_BENCH)
    return()
  endif()
  cmake_parse_arguments(ARG "OWN_MAIN" "" "SOURCES;LIBS" ${ARGN})
  find_package(benchmark REQUIRED)
  add_executable(${name} ${ARG_SOURCES})
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY "${CMAKE_BINARY_DIR}/bench")
  if(ARG_OWN_MAIN)
    target_link_libraries(${name} PRIVATE benchmark::benchmark ${ARG_LIBS})
  else()
    target_link_libraries(${name} PRIVATE benchmark::benchmark_main ${ARG_LIBS})
  endif()
endfunction()
