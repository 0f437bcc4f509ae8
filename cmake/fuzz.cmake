# The fuzz build (-DVX_FUZZ=ON, clang only): the libFuzzer targets of
# tests/fuzz, the whole build instrumented for coverage, AddressSanitizer and
# UndefinedBehaviorSanitizer.
if(NOT VX_FUZZ)
  return()
endif()
if(NOT CMAKE_CXX_COMPILER_ID MATCHES "Clang")
  message(FATAL_ERROR "VX_FUZZ needs clang (for example -DCMAKE_CXX_COMPILER=clang++-14), not ${CMAKE_CXX_COMPILER_ID}")
endif()

set(vx_fuzz_sanitizers address,undefined)
# Every undefined behaviour stops the run, so that the fuzzer sees it as a finding.
target_compile_options(vx_options INTERFACE
  -fsanitize=fuzzer-no-link,${vx_fuzz_sanitizers} -fno-sanitize-recover=all -fno-omit-frame-pointer)

add_library(vx_fuzz_support OBJECT tests/fuzz/fuzz_support.cpp tests/fuzz/reference_reading.cpp
  tests/support/where_record.cpp)
target_link_libraries(vx_fuzz_support PUBLIC vx_test_options platform)

include(tests/fuzz/targets.cmake)
foreach(target ${vx_fuzz_targets})
  vx_add_fuzz_program(${target} ${target} vx_fuzz_support)
  target_compile_options(${target} PRIVATE -fsanitize=fuzzer)
  target_link_options(${target} PRIVATE -fsanitize=fuzzer,${vx_fuzz_sanitizers})
  set_target_properties(${target} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${PROJECT_BINARY_DIR}/tests/fuzz)
endforeach()
