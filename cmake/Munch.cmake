# Project-wide helpers: warning flags, sanitizers, and the functions modules use to declare
# libraries, tests and benchmarks, so that no module edits a shared list.

set(MUNCH_WARNINGS -Wall -Wextra)
# g++ 12 at -O3 inlines std::string's copies deep enough to report -Wrestrict, -Warray-bounds and
# -Wstringop-overflow/-overread on plain `"literal" + std::string` (false positives of g++ 12's
# middle end, gone in 13): eighteen reports in the release build, none real. Those four are off for
# g++ 12's release builds only; the debug and sanitizer builds keep them.
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND CMAKE_CXX_COMPILER_VERSION VERSION_LESS 13)
  list(APPEND MUNCH_WARNINGS "$<$<CONFIG:Release>:-Wno-restrict;-Wno-array-bounds;-Wno-stringop-overflow;-Wno-stringop-overread>")
endif()

if(MUNCH_SANITIZE)
  add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
  add_link_options(-fsanitize=address,undefined)
  # Every test executable carries the whole platform with its debug information (~120 MB each,
  # 6-8 GB for the tree): compressed sections keep the build within a small disk. The sanitizers'
  # symbolizer reads them, so reports keep their file:line.
  add_compile_options(-gz)
  add_link_options(-gz)
  # Code generation under the sanitizers is most of the build (a file takes 2-3 times its plain
  # compile), and the build must fit a 2-core machine. -O1 is the level the sanitizers are made for
  # (checks stay exact; -O2's extra inlining only costs compile time), and -g1 keeps the line tables
  # and inlined frames that reports print (file:line per frame) while dropping local-variable info.
  # Together they halve a file's compile. Set MUNCH_SANITIZE_CODEGEN to "" for RelWithDebInfo's -O2 -g.
  set(MUNCH_SANITIZE_CODEGEN "-O1;-g1" CACHE STRING "Optimisation and debug flags of the sanitizer build")
  add_compile_options(${MUNCH_SANITIZE_CODEGEN})
  # Test and benchmark code is glue around the engine (fixtures, GoogleTest's assertion macros) and
  # runs a small share of the tests' time, but its large test bodies are half of the build's code
  # generation at -O1. At -O0 they compile in half the time with the same checks.
  set(MUNCH_SANITIZE_TEST_CODEGEN "-O0" CACHE STRING
      "Optimisation flags of test and benchmark code in the sanitizer build")
endif()
# munch_test_codegen(TARGET) - test and benchmark targets (and the hosts of their precompiled
# headers, whose flags must match) take MUNCH_SANITIZE_TEST_CODEGEN.
function(munch_test_codegen target)
  if(MUNCH_SANITIZE)
    target_compile_options(${target} PRIVATE ${MUNCH_SANITIZE_TEST_CODEGEN})
  endif()
endfunction()

# munch_link_whole(TARGET LIB) - TARGET's consumers get every object of LIB, registrations included:
# a static archive is linked whole; a shared one is loaded whole anyway, but must stay on the
# command line even where no symbol of it is referenced.
function(munch_link_whole target lib)
  if(MUNCH_SHARED_MODULES)
    target_link_libraries(${target} INTERFACE "$<LINK_LIBRARY:MUNCH_NO_AS_NEEDED,${lib}>")
  else()
    target_link_libraries(${target} INTERFACE "$<LINK_LIBRARY:WHOLE_ARCHIVE,${lib}>")
  endif()
endfunction()
set(CMAKE_LINK_LIBRARY_USING_MUNCH_NO_AS_NEEDED "LINKER:--push-state,--no-as-needed" "<LINK_ITEM>" "LINKER:--pop-state")
set(CMAKE_LINK_LIBRARY_USING_MUNCH_NO_AS_NEEDED_SUPPORTED TRUE)

# The fuzz preset (clang): every library gets coverage instrumentation for libFuzzer and the address
# and undefined-behaviour checks; the fuzz targets add the fuzzer's own main (fuzz/CMakeLists.txt).
if(MUNCH_BUILD_FUZZ)
  add_compile_options(-fsanitize=fuzzer-no-link,address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
  add_link_options(-fsanitize=address,undefined)
endif()

# Compile time. Under the sanitizers most of a file's compile goes to generating code for the inline
# templates of GoogleTest, nlohmann/json and the standard library, again in every file that uses them.
# A unity build compiles each target's sources a few at a time in one translation unit, so those
# templates are generated once per batch; precompiled headers (below) spare the parsing. Sources that
# define the same file-local name twice in one target are compiled apart (SKIP_UNITY_BUILD_INCLUSION).
# Both only with MUNCH_BATCH_BUILD (the ci and package presets).
function(munch_compile_speed target)
  if(MUNCH_BATCH_BUILD)
    set_target_properties(${target} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE ${MUNCH_UNITY_BATCH})
  endif()
endfunction()

# Precompiled headers: the heavy third-party and standard headers nearly every file includes. GCC
# takes a .gch only when the flags that shape code and the macros it saw match (-fPIC/-fPIE,
# sanitizers, GoogleTest's definitions), so one host per kind of target builds it and the rest reuse
# it: munch_pch_lib for the modules (a library, PIC exactly when the modules are), munch_pch_test and
# munch_pch_bench for tests and benchmarks (executables, -fPIE). Google Benchmark stays out of the
# tests' header: it registers a static initialiser in every file that includes it.
set(MUNCH_PCH_HEADERS
  <algorithm> <array> <cmath> <cstdint> <functional> <map> <memory> <optional> <sstream> <string>
  <string_view> <unordered_map> <utility> <vector>
  <glm/glm.hpp> <glm/gtc/quaternion.hpp> <glm/gtx/quaternion.hpp> <nlohmann/json.hpp>)
function(munch_pch_host name kind)
  set(_src ${PROJECT_BINARY_DIR}/${name}.cpp)
  if(kind STREQUAL "OBJECT")
    file(CONFIGURE OUTPUT ${_src} CONTENT "// Host of a precompiled header; compiles nothing of its own.\n")
    add_library(${name} OBJECT ${_src})
  else()
    file(CONFIGURE OUTPUT ${_src} CONTENT "// Host of a precompiled header; compiles nothing of its own.\nint main() { return 0; }\n")
    add_executable(${name} ${_src})
  endif()
  target_compile_options(${name} PRIVATE ${MUNCH_WARNINGS})
  target_link_libraries(${name} PRIVATE ${ARGN})
endfunction()
function(munch_pch_hosts)
  if(NOT MUNCH_BATCH_BUILD)
    return()
  endif()
  munch_pch_host(munch_pch_lib OBJECT glm::glm nlohmann_json::nlohmann_json)
  target_precompile_headers(munch_pch_lib PRIVATE ${MUNCH_PCH_HEADERS})
  if(MUNCH_BUILD_TESTS)
    munch_pch_host(munch_pch_test EXECUTABLE glm::glm nlohmann_json::nlohmann_json GTest::gtest GTest::gmock)
    munch_test_codegen(munch_pch_test)
    target_precompile_headers(munch_pch_test PRIVATE ${MUNCH_PCH_HEADERS} <filesystem> <fstream>
      <gtest/gtest.h> <gmock/gmock.h>)
  endif()
  if(MUNCH_BUILD_BENCH)
    munch_pch_host(munch_pch_bench EXECUTABLE glm::glm nlohmann_json::nlohmann_json benchmark::benchmark)
    munch_test_codegen(munch_pch_bench)
    target_precompile_headers(munch_pch_bench PRIVATE ${MUNCH_PCH_HEADERS} <filesystem> <fstream>
      <benchmark/benchmark.h>)
  endif()
endfunction()
function(munch_use_pch target host)
  if(MUNCH_BATCH_BUILD AND TARGET ${host})
    target_precompile_headers(${target} REUSE_FROM ${host})
  endif()
endfunction()

# Every source is listed by name; a listed source that does not exist stops the configuration with
# the target and every missing name (a misspelt file would otherwise build a program without it).
macro(munch_existing_sources var target)
  set(_missing)
  foreach(_s ${${var}})
    if(IS_ABSOLUTE ${_s})
      set(_p ${_s})
    else()
      set(_p ${CMAKE_CURRENT_SOURCE_DIR}/${_s})
    endif()
    if(NOT EXISTS ${_p})
      list(APPEND _missing ${_s})
    endif()
  endforeach()
  if(_missing)
    list(JOIN _missing ", " _missing)
    message(FATAL_ERROR "${target}: listed source(s) not found in ${CMAKE_CURRENT_SOURCE_DIR}: ${_missing}")
  endif()
endmacro()

# munch_library(NAME SOURCES... [DEPS ...]) - a static library of our own code, warnings on (shared
# with MUNCH_SHARED_MODULES: modules then resolve each other's symbols when the program loads them all).
# Our own modules register classes from static objects, so every consumer links them whole through
# munch_platform / munch_game_all (see src/platform/CMakeLists.txt). A module therefore never links
# another module: such DEPS are dropped here (the headers are all under src/), and a test or benchmark
# that names a module gets munch_platform (or munch_game_all for munch_game) instead. Any other DEPS
# entry must be a target defined by then (third-party imported targets, munch_tools...): an unknown
# name stops the configuration instead of being passed to the linker as a library name.
set(MUNCH_MODULES munch_scene munch_physics munch_nav munch_render munch_ui munch_anim munch_sound
    munch_services munch_app)
macro(munch_known_deps var target)
  set(_unknown)
  foreach(_d ${${var}})
    if(NOT TARGET ${_d})
      list(APPEND _unknown ${_d})
    endif()
  endforeach()
  if(_unknown)
    list(JOIN _unknown ", " _unknown)
    message(FATAL_ERROR "${target}: unknown DEPS entry (no such target or module): ${_unknown}")
  endif()
endmacro()
macro(munch_third_party_only var target)
  set(_deps)
  foreach(_d ${${var}})
    if(NOT _d IN_LIST MUNCH_MODULES AND NOT _d STREQUAL "munch_platform" AND NOT _d STREQUAL "munch_game"
       AND NOT _d STREQUAL "munch_game_all")
      list(APPEND _deps ${_d})
    endif()
  endforeach()
  munch_known_deps(_deps ${target})
  set(${var} ${_deps})
endmacro()
macro(munch_consumer_deps var target)
  set(_deps)
  foreach(_d ${${var}})
    if(_d IN_LIST MUNCH_MODULES OR _d STREQUAL "munch_platform")
      list(APPEND _deps munch_platform)
    elseif(_d STREQUAL "munch_game" OR _d STREQUAL "munch_game_all")
      list(APPEND _deps munch_game_all)
    else()
      list(APPEND _deps ${_d})
    endif()
  endforeach()
  list(REMOVE_DUPLICATES _deps)
  if("munch_game_all" IN_LIST _deps)
    list(REMOVE_ITEM _deps munch_platform)
  endif()
  munch_known_deps(_deps ${target})
  set(${var} ${_deps})
endmacro()

function(munch_library name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS;PRIVATE_DEPS" ${ARGN})
  munch_existing_sources(ARG_SOURCES ${name})
  munch_third_party_only(ARG_DEPS ${name})
  munch_third_party_only(ARG_PRIVATE_DEPS ${name})
  if(MUNCH_SHARED_MODULES)
    add_library(${name} SHARED ${ARG_SOURCES})
  else()
    add_library(${name} STATIC ${ARG_SOURCES})
  endif()
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR}/src)
  target_compile_options(${name} PRIVATE ${MUNCH_WARNINGS})
  target_link_libraries(${name} PUBLIC ${ARG_DEPS} PRIVATE ${ARG_PRIVATE_DEPS})
  munch_use_pch(${name} munch_pch_lib)
  munch_compile_speed(${name})
endfunction()

# munch_test(NAME SOURCES... [DEPS ...] [LABELS ...]) - a GoogleTest executable whose cases
# are registered with CTest. LABELS defaults to "unit" (the default set of .ci/run).
function(munch_test name)
  cmake_parse_arguments(ARG "" "TIMEOUT" "SOURCES;DEPS;LABELS" ${ARGN})
  if(NOT ARG_LABELS)
    set(ARG_LABELS unit)
  endif()
  if(NOT ARG_TIMEOUT)
    set(ARG_TIMEOUT 120)
  endif()
  munch_existing_sources(ARG_SOURCES ${name})
  munch_consumer_deps(ARG_DEPS ${name})
  add_executable(${name} ${ARG_SOURCES})
  target_compile_options(${name} PRIVATE ${MUNCH_WARNINGS})
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR}/tests ${PROJECT_SOURCE_DIR}/src)
  target_link_libraries(${name} PRIVATE ${ARG_DEPS} GTest::gtest GTest::gtest_main GTest::gmock)
  target_compile_definitions(${name} PRIVATE
    MUNCH_SOURCE_DIR="${PROJECT_SOURCE_DIR}" MUNCH_BINARY_DIR="${PROJECT_BINARY_DIR}")
  munch_test_codegen(${name})
  munch_use_pch(${name} munch_pch_test)
  munch_compile_speed(${name})
  # NO_PRETTY_VALUES: a case's name is gtest's own (the name its instantiation gives it), never the
  # printed bytes of its parameter, so names stay the same from build to build.
  gtest_discover_tests(${name}
    PROPERTIES LABELS "${ARG_LABELS}" TIMEOUT ${ARG_TIMEOUT}
    DISCOVERY_TIMEOUT 60 NO_PRETTY_VALUES)
endfunction()

# munch_bench(NAME SOURCES... [DEPS ...]) - a Google Benchmark executable (built, never run by CI).
function(munch_bench name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS" ${ARGN})
  munch_existing_sources(ARG_SOURCES ${name})
  munch_consumer_deps(ARG_DEPS ${name})
  add_executable(${name} ${ARG_SOURCES})
  target_compile_options(${name} PRIVATE ${MUNCH_WARNINGS})
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR}/bench ${PROJECT_SOURCE_DIR}/src)
  target_link_libraries(${name} PRIVATE ${ARG_DEPS} benchmark::benchmark)
  target_compile_definitions(${name} PRIVATE MUNCH_SOURCE_DIR="${PROJECT_SOURCE_DIR}")
  munch_test_codegen(${name})
  munch_use_pch(${name} munch_pch_bench)
  munch_compile_speed(${name})
endfunction()

# Adds every CMakeLists.txt-bearing subdirectory of the current source dir, in sorted order.
macro(munch_add_present_subdirs)
  file(GLOB _munch_children RELATIVE ${CMAKE_CURRENT_SOURCE_DIR} ${CMAKE_CURRENT_SOURCE_DIR}/*)
  list(SORT _munch_children)
  foreach(_c ${_munch_children})
    if(IS_DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR}/${_c} AND EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/${_c}/CMakeLists.txt)
      add_subdirectory(${_c})
    endif()
  endforeach()
endmacro()
