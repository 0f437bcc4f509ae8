# The fuzz targets, as libFuzzer builds them (cmake/fuzz.cmake) and as the
# test suite replays their corpora (tests/CMakeLists.txt): each target's own
# seams and the platform seams those stand in for.
set(vx_fuzz_targets integer_field_fuzz check_run_fuzz report_fuzz where_fuzz)
set(vx_fuzz_check_run_fuzz_seams tests/fuzz/seams/descriptor_stream.cpp)
set(vx_fuzz_check_run_fuzz_replaces platform_open platform_file_kind)
set(vx_fuzz_report_fuzz_seams tests/fuzz/seams/report_end.cpp)
set(vx_fuzz_report_fuzz_replaces platform_write platform_heap platform_exit)
# The companion's reader of the side channel, in its own room.
set(vx_fuzz_where_fuzz_links lot)

# Builds the program `name` from fuzz target `target`, its seams and the
# libraries that follow (support code, a driver).
function(vx_add_fuzz_program name target)
  set(seams)
  foreach(seam ${vx_fuzz_${target}_seams})
    list(APPEND seams ${PROJECT_SOURCE_DIR}/${seam})
  endforeach()
  add_executable(${name} ${PROJECT_SOURCE_DIR}/tests/fuzz/${target}.cpp ${seams})
  target_link_libraries(${name} PRIVATE check ${vx_fuzz_${target}_links} vx_test_options ${ARGN})
  vx_link_platform_seams(${name} ${vx_fuzz_${target}_replaces})
endfunction()
