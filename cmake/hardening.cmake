# The hardening that distributions give their own programs, on by default
# (-DVX_HARDEN=OFF for the unhardened figures of the benchmark): a
# position-independent program, the stack protector, fortified C library
# calls, full RELRO with immediate binding, and the processor's control-flow
# protection where it has one; on Windows the loader's ASLR, DEP and the
# stack protector. The flags are also written to vx_program_flags.sh, so
# that the benchmark builds its C floor exactly as the program is built.
set(vx_harden_compile "")
set(vx_harden_link "")
if(VX_HARDEN)
  list(APPEND vx_harden_compile -fstack-protector-strong)
  if(CMAKE_SYSTEM_PROCESSOR MATCHES "^(x86_64|AMD64|amd64)$")
    list(APPEND vx_harden_compile -fcf-protection)
  elseif(CMAKE_SYSTEM_PROCESSOR MATCHES "^(aarch64|arm64|ARM64)$")
    list(APPEND vx_harden_compile -mbranch-protection=standard)
  endif()
  if(WIN32)
    list(APPEND vx_harden_link -Wl,--dynamicbase -Wl,--high-entropy-va -Wl,--nxcompat)
    # MinGW's C run-time has no stack protector of its own. The platform
    # layer defines the guard and its failure (platform/windows/stack_guard.cpp);
    # given at the link as well, the option brings GCC's libssp to a program
    # linked without that layer.
    target_link_options(vx_options INTERFACE -fstack-protector-strong)
  else()
    # -fPIE, not CMake's -fPIC for libraries: the program's calls between
    # its rooms stay direct and inlinable.
    list(APPEND vx_harden_compile -fPIE)
    list(APPEND vx_harden_link -Wl,-z,relro,-z,now)
    # A static PIE relocates itself before main: packed relative
    # relocations (DT_RELR, glibc 2.36) make that about a third cheaper.
    # The linker of Debian 12 packs them for x86-64 only; a C library whose
    # start cannot apply them says so (VX_NO_RELR, its toolchain file).
    if(VX_STATIC AND CMAKE_SYSTEM_PROCESSOR MATCHES "^(x86_64|AMD64|amd64)$" AND NOT VX_NO_RELR)
      list(APPEND vx_harden_link -Wl,-z,pack-relative-relocs)
    endif()
  endif()
endif()

# The compile commands, which the hardening test reads for the flags of every
# unit of the programs' own code, in every build type (none keeps them in the
# program without debugging information).
set(CMAKE_EXPORT_COMPILE_COMMANDS ON)

# The optimisation of the build type, the last -O that the compiler sees.
string(TOUPPER "${CMAKE_BUILD_TYPE}" vx_build_type)
string(REGEX MATCHALL "-O[0-9a-z]*" vx_optimisation "${CMAKE_CXX_FLAGS} ${CMAKE_CXX_FLAGS_${vx_build_type}}")
if(vx_optimisation)
  list(GET vx_optimisation -1 vx_optimisation)
endif()

# Fortified calls need optimisation (the sizes they check are the
# optimiser's), and the sanitizers intercept those calls themselves. The
# headers of MinGW-w64 10 have no fortified calls: Windows gets the stack
# protector alone.
# The test programs' own files (under tests/) are left unfortified: they are
# never shipped, and their seams ignore results of write() and its kind on
# purpose, which the fortified headers refuse.
# The same holds when the caller's flags fortify everything (Debian's
# dpkg-buildflags give -D_FORTIFY_SOURCE=2): the test programs undo it.
set(vx_fortify "")
set(vx_test_dirs ${PROJECT_SOURCE_DIR}/tests ${PROJECT_SOURCE_DIR}/tests/install ${PROJECT_SOURCE_DIR}/tests/windows)
set(vx_is_test_code "$<IN_LIST:$<TARGET_PROPERTY:SOURCE_DIR>,${vx_test_dirs}>")
if(NOT WIN32)
  target_compile_options(vx_options INTERFACE "$<${vx_is_test_code}:-U_FORTIFY_SOURCE>")
endif()
if(VX_HARDEN AND NOT WIN32 AND NOT VX_SANITIZE AND NOT VX_FUZZ
   AND vx_optimisation AND NOT vx_optimisation STREQUAL "-O0")
  set(vx_fortify -U_FORTIFY_SOURCE -D_FORTIFY_SOURCE=3)
  target_compile_options(vx_options INTERFACE "$<$<NOT:${vx_is_test_code}>:${vx_fortify}>")
endif()

target_compile_options(vx_options INTERFACE ${vx_harden_compile})
target_link_options(vx_program_link INTERFACE ${vx_harden_link})

# -fstack-clash-protection comes with every POSIX build (cmake/warnings.cmake).
set(vx_flag_file_compile ${vx_harden_compile} ${vx_fortify})
if(NOT WIN32)
  list(APPEND vx_flag_file_compile -fstack-clash-protection)
endif()
list(JOIN vx_flag_file_compile " " vx_c_flags)
list(JOIN vx_harden_link " " vx_link_flags)
string(STRIP "${vx_optimisation} ${vx_c_flags}" vx_c_flags)
string(STRIP "${vx_link_kind} ${vx_link_flags}" vx_link_flags)
file(CONFIGURE OUTPUT ${PROJECT_BINARY_DIR}/vx_program_flags.sh CONTENT [[
# The flags of the program's own code, for a C program built like it.
VX_C_FLAGS="@vx_c_flags@"
VX_LINK_FLAGS="@vx_link_flags@"
]] @ONLY)
