# Compiler settings every target of the project shares.
add_library(vx_options INTERFACE)
target_compile_features(vx_options INTERFACE cxx_std_20)
target_include_directories(vx_options INTERFACE ${PROJECT_SOURCE_DIR})
target_compile_options(vx_options INTERFACE
  -Wall -Wextra -Wpedantic -Wshadow -Wconversion -Wsign-conversion
  # A machine fault is raised from the signal handler at the faulting
  # instruction, so every instruction that can trap must be able to unwind.
  -fnon-call-exceptions
  # put_line's block lives on the stack whatever its size: probe each page.
  -fstack-clash-protection)
if(VX_WERROR)
  target_compile_options(vx_options INTERFACE -Werror)
endif()
