# cv_library(NAME DEPS ...): one static library per source folder. Sources are
# every *.cpp below the folder except *_test.cpp and *_fuzz.cpp; the tests
# beside them build into NAME_test, run as one CTest entry.
# Headers almost every translation unit parses; precompiled once per target
# (CORVCTL_PCH, on by default) to keep clean builds short on small machines.
set(CV_PCH_HEADERS
  <algorithm> <expected> <filesystem> <functional> <map> <memory> <optional>
  <string> <string_view> <utility> <variant> <vector>
  <fmt/format.h> <nlohmann/json.hpp>)

function(cv_library name)
  cmake_parse_arguments(ARG "" "" "DEPS;TEST_DEPS" ${ARGN})
  file(GLOB_RECURSE all_sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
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
    if(CORVCTL_PCH)
      target_precompile_headers(${name} PRIVATE ${CV_PCH_HEADERS})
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
    if(CORVCTL_PCH)
      target_precompile_headers(${name}_test PRIVATE ${CV_PCH_HEADERS} <gtest/gtest.h> <gmock/gmock.h>)
    endif()
    if(CORVCTL_UNITY_TESTS)
      set_target_properties(${name}_test PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE 8)
    endif()
    add_test(NAME ${name} COMMAND ${name}_test)
    set_tests_properties(${name} PROPERTIES ENVIRONMENT
      "CORVCTL_TESTDATA=${PROJECT_SOURCE_DIR}/../shared/testdata;CORVCTL_SOURCE_DIR=${PROJECT_SOURCE_DIR}")
  endif()
endfunction()
