# The compiler's and the linker's options, on interface targets that every
# target links: vx_options (all code), vx_test_options (the tests' code),
# vx_program_options (the program's own code alone), vx_program_link (how a
# program is linked); then the warnings, the sanitizers, the link, the
# hardening and what makes builds reproducible. The options themselves
# (VX_HARDEN, VX_STATIC, VX_SANITIZE, VX_FUZZ) are declared in CMakeLists.txt.

# --- the option targets and the warnings -------------------------------------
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
# C++ exceptions: no unwinding tables to search, and nothing taken from the
# heap. Whatever includes their headers is compiled so too (cmake/rooms.cmake
# links it PUBLIC).
add_library(vx_exception_free INTERFACE)
target_compile_options(vx_exception_free INTERFACE -fno-exceptions -fno-rtti)

# The options of the program's own code alone: linked PRIVATE by each room,
# the platform's files and the two programs, so that no test target inherits
# them (the fortified calls below).
add_library(vx_program_options INTERFACE)
target_link_libraries(vx_program_options INTERFACE vx_options vx_exception_free)

# --- sanitizers --------------------------------------------------------------
# The sanitizer build (-DVX_SANITIZE=ON): AddressSanitizer and UndefinedBehaviorSanitizer.
if(VX_SANITIZE)
  target_compile_options(vx_options INTERFACE -fsanitize=address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer)
  target_link_options(vx_options INTERFACE -fsanitize=address,undefined)
endif()

# --- how the programs are linked ---------------------------------------------
# How the program is linked. Statically by default: a run is mostly its start,
# and a static program starts without loading and relocating shared libraries.
# The sanitizers need their shared run-time, and valgrind's memcheck can only
# follow the heap of a program linked against the shared C library, so both
# builds link it dynamically (-DVX_STATIC=OFF).
# (VX_STATIC, declared at the top of CMakeLists.txt with that default.)

# A Windows program is always linked so: it must run with no DLL beside it
# (libstdc++ of the posix thread model would bring winpthread's), and the
# system's own DLLs stay dynamic whatever the option says. The hardened
# POSIX program is a static PIE (cmake/flags.cmake), loaded at a random
# address and still free of shared libraries.
add_library(vx_program_link INTERFACE)
if(WIN32)
  set(vx_link_kind -static)
elseif(VX_STATIC AND VX_HARDEN)
  set(vx_link_kind -static-pie)
elseif(VX_STATIC)
  set(vx_link_kind -static)
elseif(VX_HARDEN)
  set(vx_link_kind -pie)
else()
  set(vx_link_kind "")
endif()
if(vx_link_kind)
  target_link_options(vx_program_link INTERFACE ${vx_link_kind})
endif()

# --- hardening ---------------------------------------------------------------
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
# The program's own code alone is fortified (vx_program_options): the test
# code is never shipped, and its seams ignore results of write() and its
# kind on purpose, which the fortified headers refuse. The same holds when
# the caller's flags fortify everything (Debian's dpkg-buildflags give
# -D_FORTIFY_SOURCE=2): the test code undoes it (vx_test_options).
set(vx_fortify "")
if(NOT WIN32)
  target_compile_options(vx_test_options INTERFACE -U_FORTIFY_SOURCE)
endif()
if(VX_HARDEN AND NOT WIN32 AND NOT VX_SANITIZE AND NOT VX_FUZZ
   AND vx_optimisation AND NOT vx_optimisation STREQUAL "-O0")
  set(vx_fortify -U_FORTIFY_SOURCE -D_FORTIFY_SOURCE=3)
  target_compile_options(vx_program_options INTERFACE ${vx_fortify})
endif()

target_compile_options(vx_options INTERFACE ${vx_harden_compile})
target_link_options(vx_program_link INTERFACE ${vx_harden_link})

# -fstack-clash-protection comes with every POSIX build (above).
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

# --- reproducible builds -----------------------------------------------------
# Builds that give the same bytes wherever and whenever they run: the source
# and build directories are mapped out of file names, debugging information
# and macros, and a Windows program records no link time. (The packages take
# their one time from SOURCE_DATE_EPOCH: packaging/package_epoch.cmake.)
# The compiler applies the last map that matches: the build tree's comes
# last, so that it wins when the build tree lies inside the source tree.
# The coverage build keeps its names whole (cmake/coverage.cmake).
if(NOT VX_COVERAGE)
  target_compile_options(vx_options INTERFACE
    -ffile-prefix-map=${PROJECT_SOURCE_DIR}=.
    -ffile-prefix-map=${PROJECT_BINARY_DIR}=build)
endif()
# A Windows program is linked without debugging information
# (--strip-debug; its symbols stay, for the build's checks that read them)
# and with no link time; it loses its symbols when installed
# (cmake/install.cmake), by a strip told the same time, 0, which binutils
# stamps into a PE file it rewrites (SOURCE_DATE_EPOCH, or else the clock).
if(WIN32)
  target_link_options(vx_program_link INTERFACE -Wl,--no-insert-timestamp -Wl,--strip-debug)
endif()
