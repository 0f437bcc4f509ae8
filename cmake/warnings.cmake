# Compiler settings every target of the project shares, and those of the program's own code.
add_library(vx_options INTERFACE)
target_compile_features(vx_options INTERFACE cxx_std_20)
target_compile_options(vx_options INTERFACE
  -Wall -Wextra -Wpedantic -Wshadow -Wconversion -Wsign-conversion)
# put_line's block lives on the stack whatever its size: probe each page.
# Windows targets probe every stack allocation anyway (___chkstk_ms), and
# MinGW's g++ 12 fails on the option in functions that never return.
if(NOT WIN32)
  target_compile_options(vx_options INTERFACE -fstack-clash-protection)
endif()

# Test code names its own headers from the project's root ("tests/support/..."),
# and sees every room; the rooms see only their own (cmake/rooms.cmake).
add_library(vx_test_options INTERFACE)
target_link_libraries(vx_test_options INTERFACE vx_options)
target_include_directories(vx_test_options INTERFACE ${PROJECT_SOURCE_DIR})
# g++ 12 at -O3 (the Release type) warns of an overlapping memcpy inside
# libstdc++'s own std::string concatenation, which the test code uses and the
# program does not: a known false report of that compiler (GCC bug 105329).
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND CMAKE_CXX_COMPILER_VERSION VERSION_LESS 13)
  target_compile_options(vx_test_options INTERFACE -Wno-restrict)
endif()

# The rooms of the program raise by a jump to their handler region, never by
# C++ exceptions: no unwinding tables to search, and nothing taken from the heap.
add_library(vx_program_options INTERFACE)
target_link_libraries(vx_program_options INTERFACE vx_options)
target_compile_options(vx_program_options INTERFACE -fno-exceptions -fno-rtti)
