# Cross build for 64-bit ARM Linux with Debian's g++-aarch64-linux-gnu:
#   cmake -S . -B build-arm64 -DCMAKE_TOOLCHAIN_FILE=cmake/aarch64-linux-gnu.cmake
# The programs run on this machine under qemu-user (qemu-aarch64); they are
# linked statically like the x86-64 ones, so the emulator needs no sysroot.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR aarch64)

set(arm64_triple aarch64-linux-gnu)
set(CMAKE_C_COMPILER ${arm64_triple}-gcc)
set(CMAKE_CXX_COMPILER ${arm64_triple}-g++)

# Headers and libraries of the target only; programs of the build machine.
set(CMAKE_FIND_ROOT_PATH /usr/${arm64_triple})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# Programs of the target run through the emulator: ctest and gtest
# discovery put it before the test programs, and the tests before the
# programs they start (tests/cross, tests/support/run_program.cpp). The test
# programs are linked dynamically: their libraries are the cross compiler's.
# qemu-user keeps a guest's own limit on its address space from itself (it
# takes the call and sets nothing), so the fault program's cap would not
# hold: the address space reserved for the guest, 512 MiB, is the limit that
# a heap exhaustion meets.
find_program(VX_QEMU_AARCH64 qemu-aarch64)
if(VX_QEMU_AARCH64)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${VX_QEMU_AARCH64} -L /usr/${arm64_triple} -R 0x20000000)
endif()
