# cv_library(NAME DEPS ...): one static library per source folder. Sources are
# every *.cpp below the folder except *_test.cpp and *_fuzz.cpp; the tests
# beside them build into NAME_test, run as one CTest entry.
# Headers almost every translation unit parses; precompiled once per target
# (CORVCTL_PCH, on by default) to keep clean builds short on small machines.
set(CV_PCH_HEADERS
  <algorithm> <expected> <filesystem> <functional> <map> <memory> <optional>
  <string> <string_view> <utility> <variant> <vector>
  <fmt/format.h> <nlohmann/json.hpp>)

# Every library compiles with the same flags, and so does every test target:
# instead of one copy per target, each kind shares the header of a small
# donor target (REUSE_FROM), so a clean build precompiles two headers, not
# one or two per library. The donors link what adds compile flags to the
# headers (fmt's FMT_SHARED, gtest's GTEST_HAS_PTHREAD).
function(cv_pch_donor name)
  if(TARGET ${name})
    return()
  endif()
  file(CONFIGURE OUTPUT ${CMAKE_BINARY_DIR}/cv_pch_donor.cpp CONTENT "// precompiled-header donor\n")
  add_library(${name} STATIC ${CMAKE_BINARY_DIR}/cv_pch_donor.cpp)
  target_link_libraries(${name} PRIVATE fmt::fmt nlohmann_json::nlohmann_json)
  if(name STREQUAL "cv_pch_test")
    target_link_libraries(${name} PRIVATE GTest::gmock GTest::gtest)
    if(CORVCTL_SANITIZE)
      target_compile_options(${name} PRIVATE -O0)
    endif()
    target_precompile_headers(${name} PRIVATE ${CV_PCH_HEADERS} <gtest/gtest.h> <gmock/gmock.h>)
  else()
    target_precompile_headers(${name} PRIVATE ${CV_PCH_HEADERS})
  endif()
endfunction()

# cv_use_pch(TARGET KIND): KIND is "lib" or "test".
function(cv_use_pch target kind)
  if(NOT CORVCTL_PCH)
    return()
  endif()
  if(kind STREQUAL "test")
    cv_pch_donor(cv_pch_test)
    target_precompile_headers(${target} REUSE_FROM cv_pch_test)
  else()
    cv_pch_donor(cv_pch)
    target_precompile_headers(${target} REUSE_FROM cv_pch)
  endif()
endfunction()

# Library sources compiled on their own in batched builds (patterns under
# src/): each grammar file declares its records under the names of its
# commands (List, Show, ...), which the other grammar files use too. The
# working copy's update gives a class of its header (StagedUpdate::State)
# fields of its own file-local types: sound in its own translation unit,
# but a batch includes the file as it would a header, and g++ then warns
# (-Wsubobject-linkage) as it does for a header.
set(CV_UNITY_ALONE
  cv-commands/grammar/*.cpp
  cv-commands/workcopy/update.cpp
)

# A source file added or removed is found by globbing when CMake configures.
# With CORVCTL_VERIFY_GLOBS every build first globs again (a cmake process
# and a second reading of build.ninja); scripts/build turns it off and
# compares the list of sources itself without starting a process, so that
# a build with nothing to do stays quick.
if(CORVCTL_VERIFY_GLOBS)
  set(CV_GLOB_CHECK CONFIGURE_DEPENDS)
else()
  set(CV_GLOB_CHECK "")
endif()

function(cv_library name)
  cmake_parse_arguments(ARG "" "" "DEPS;TEST_DEPS" ${ARGN})
  file(GLOB_RECURSE all_sources ${CV_GLOB_CHECK} ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  set(sources "")
  set(tests "")
  foreach(f IN LISTS all_sources)
    if(f MATCHES "_test\\.cpp$")
      list(APPEND tests ${f})
    elseif(NOT f MATCHES "_fuzz\\.cpp$" AND NOT f MATCHES "/main\\.cpp$")
      list(APPEND sources ${f})
    endif()
  endforeach()
  if(sources)
    add_library(${name} STATIC ${sources})
    target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR}/src)
    target_link_libraries(${name} PUBLIC ${ARG_DEPS})
    cv_use_pch(${name} lib)
    if(CORVCTL_UNITY_LIBS)
      set_target_properties(${name} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE 16)
      foreach(pattern IN LISTS CV_UNITY_ALONE)
        file(GLOB alone ${PROJECT_SOURCE_DIR}/src/${pattern})
        list(FILTER alone EXCLUDE REGEX "_test\\.cpp$")
        if(alone)
          set_source_files_properties(${alone} PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
        endif()
      endforeach()
    endif()
  else()
    add_library(${name} INTERFACE)
    target_include_directories(${name} INTERFACE ${PROJECT_SOURCE_DIR}/src)
    target_link_libraries(${name} INTERFACE ${ARG_DEPS})
  endif()
  if(CORVCTL_TESTS AND tests)
    add_executable(${name}_test ${tests})
    target_link_libraries(${name}_test PRIVATE ${name} cv_testsupport ${ARG_TEST_DEPS} GTest::gmock GTest::gtest_main)
    # Test code itself is not worth optimising: its tables and checks compile
    # in a good part less time unoptimised, and the code under test keeps the
    # build's own level.
    if(CORVCTL_SANITIZE)
      target_compile_options(${name}_test PRIVATE -O0)
    endif()
    cv_use_pch(${name}_test test)
    if(CORVCTL_UNITY_TESTS)
      set_target_properties(${name}_test PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE 24)
    endif()
    add_test(NAME ${name} COMMAND ${name}_test)
  endif()
endfunction()
