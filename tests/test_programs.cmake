# The test-only programs that the suite starts as child processes, which need
# no C++ library, only the run-time layer and the C library: machine faults on purpose, and the checker on
# platform seams that fail an allocation, a write, a read or a push-back on
# request (each at rest unless its variable is set; tests/inject/seams).
add_executable(vx_fault_child faults/fault_child.cpp faults/posix_system.cpp faults/faulting_heap.cpp)
target_link_libraries(vx_fault_child PRIVATE check vx_test_options vx_program_link)
# glibc's standard streams are variables a program may set; musl's are constants.
include(CheckCXXSourceCompiles)
check_cxx_source_compiles([=[
  #include <cstdio>
  int main() { stderr = stdout; return 0; }]=] VX_STANDARD_STREAMS_ASSIGNABLE)
target_compile_definitions(vx_fault_child PRIVATE VX_STANDARD_STREAMS_ASSIGNABLE=$<BOOL:${VX_STANDARD_STREAMS_ASSIGNABLE}>)
vx_link_platform_seams(vx_fault_child platform_heap)
add_executable(vx_h308d2e5_injected ${PROJECT_SOURCE_DIR}/check/main.cpp
  inject/seams/countdown_heap.cpp inject/seams/countdown_write.cpp inject/seams/failing_read.cpp
  inject/seams/refusing_unget.cpp inject/seams/start_mark.cpp)
target_link_libraries(vx_h308d2e5_injected PRIVATE check vx_test_options vx_program_link)
vx_link_platform_seams(vx_h308d2e5_injected platform_heap platform_write platform_open platform_file_kind
  platform_unget)
# The same checker on the byte-by-byte read-ahead, which a C library whose
# stream buffer cannot be seen gets: the read paths are tested on both.
add_library(vx_read_ahead_bytewise OBJECT ${PROJECT_SOURCE_DIR}/platform/posix/read_ahead.cpp)
target_link_libraries(vx_read_ahead_bytewise PUBLIC platform PRIVATE vx_test_options)
add_executable(vx_h308d2e5_injected_bytewise ${PROJECT_SOURCE_DIR}/check/main.cpp
  inject/seams/countdown_heap.cpp inject/seams/countdown_write.cpp inject/seams/failing_read.cpp
  inject/seams/refusing_unget.cpp inject/seams/start_mark.cpp)
target_link_libraries(vx_h308d2e5_injected_bytewise PRIVATE check vx_read_ahead_bytewise vx_test_options
  vx_program_link)
vx_link_platform_seams(vx_h308d2e5_injected_bytewise platform_heap platform_write platform_open platform_file_kind
  platform_unget
  platform_read_ahead)
# The read-ahead seam's contract in a program of its own, for the seams that
# show the stream's buffer, run under ctest in each build, musl's too.
if(VX_HAVE_GLIBC_READ_AHEAD OR VX_HAVE_FREADPTR)
  add_executable(vx_read_ahead_plain contracts/read_ahead_contract.cpp)
  target_link_libraries(vx_read_ahead_plain PRIVATE platform vx_test_options vx_program_link)
  vx_link_platform_seams(vx_read_ahead_plain)
endif()
# The heap's contract in a program of its own, for the same reason: run by
# ctest on each build's heap, musl's too.
add_executable(vx_heap_plain contracts/heap_contract.cpp)
target_link_libraries(vx_heap_plain PRIVATE platform vx_test_options vx_program_link)
vx_link_platform_seams(vx_heap_plain)
