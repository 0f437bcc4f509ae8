# The coverage build (-DVX_COVERAGE=ON, the `coverage` preset): gcc's
# --coverage on every unit, each run's counters written beside its objects
# for gcovr (tests/ci/coverage.sh measures and judges them). Its file names
# stay absolute: cmake/flags.cmake maps none in this build, since gcov
# finds a unit's source through the name its .gcno records.
if(VX_COVERAGE)
  if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    message(FATAL_ERROR "The coverage build needs g++ (gcov reads g++'s counters)")
  endif()
  # The program's own code is counted; every link brings libgcov, since
  # the test programs link the rooms.
  target_compile_options(vx_program_options INTERFACE --coverage)
  target_link_options(vx_options INTERFACE --coverage)
  target_link_options(vx_program_link INTERFACE --coverage)
endif()
