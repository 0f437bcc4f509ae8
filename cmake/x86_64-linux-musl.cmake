# Build for x86-64 Linux against musl, Debian's musl-dev, with the system's
# g++ (cmake --preset musl, or -DCMAKE_TOOLCHAIN_FILE=cmake/x86_64-linux-musl.cmake):
# a static PIE that needs no C library around it, and starts in a fraction
# of what a static glibc program spends before main.
#
# The programs link no C++ library (they throw nothing and own no library
# type, cmake/exception_free.cmake), so only libstdc++'s headers are used,
# over musl's C headers; Debian builds no libstdc++ for musl, and nothing
# here links one. Test drivers that need it (GoogleTest) cannot be built
# here: the glibc build's drivers run this build's programs
# (tests/cross), and tests/CMakeLists.txt builds only the test programs
# that need no C++ library.
#
# musl-gcc is not used. Its specs file (Debian 12, musl 1.2.3) knows nothing
# of -static-pie: it always starts programs with Scrt1.o and always names
# musl's dynamic loader, so `musl-gcc -static-pie` links a dynamically linked
# program with an interpreter, /lib/ld-musl-x86_64.so.1, that a machine
# without musl lacks. Here g++ is given musl's headers in place of glibc's,
# and the link is made with musl's own start files: rcrt1.o, the start of a
# static PIE that relocates itself, then crti.o/crtn.o around GCC's
# crtbeginS.o/crtendS.o, musl's libc.a and libgcc.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(CMAKE_C_COMPILER gcc)
set(CMAKE_CXX_COMPILER g++)

set(VX_MUSL_ROOT /usr/lib/x86_64-linux-musl CACHE PATH "musl's start files and libc.a")
set(VX_MUSL_INCLUDE /usr/include/x86_64-linux-musl CACHE PATH "musl's headers")
# No C++ library to link: only the programs that need none are built.
set(VX_NO_CXX_LIBRARY ON CACHE BOOL "No C++ library links here" FORCE)

foreach(file rcrt1.o crti.o crtn.o libc.a)
  if(NOT EXISTS ${VX_MUSL_ROOT}/${file})
    message(FATAL_ERROR "${VX_MUSL_ROOT}/${file} is missing: install musl-dev (bash tests/ci/setup.sh)")
  endif()
endforeach()

# libstdc++'s headers, then musl's C headers, then GCC's own (the vector
# types, <stddef.h>'s helpers): the order of g++'s own search with glibc's
# directories replaced. The C++ headers reach the C ones by #include_next.
execute_process(COMMAND ${CMAKE_CXX_COMPILER} -dumpversion OUTPUT_VARIABLE vx_gcc_major OUTPUT_STRIP_TRAILING_WHITESPACE)
execute_process(COMMAND ${CMAKE_CXX_COMPILER} -print-file-name=include OUTPUT_VARIABLE vx_gcc_include OUTPUT_STRIP_TRAILING_WHITESPACE)
execute_process(COMMAND ${CMAKE_CXX_COMPILER} -print-file-name=crtbeginS.o OUTPUT_VARIABLE vx_crtbegin OUTPUT_STRIP_TRAILING_WHITESPACE)
execute_process(COMMAND ${CMAKE_CXX_COMPILER} -print-file-name=crtendS.o OUTPUT_VARIABLE vx_crtend OUTPUT_STRIP_TRAILING_WHITESPACE)
execute_process(COMMAND ${CMAKE_CXX_COMPILER} -print-libgcc-file-name OUTPUT_VARIABLE vx_libgcc OUTPUT_STRIP_TRAILING_WHITESPACE)
set(vx_cxx_include /usr/include/c++/${vx_gcc_major})
set(vx_cxx_include_target /usr/include/x86_64-linux-gnu/c++/${vx_gcc_major})
# The kernel's own headers (<linux/...>, <asm/...>), which musl leaves to
# the system and which a test program's system-call filter needs, are seen
# through links to Debian's copies alone, never with the rest of glibc's
# include directory.
set(vx_kernel_include ${CMAKE_BINARY_DIR}/musl-kernel-headers)
file(MAKE_DIRECTORY ${vx_kernel_include})
foreach(pair linux:/usr/include/linux asm-generic:/usr/include/asm-generic asm:/usr/include/x86_64-linux-gnu/asm)
  string(REPLACE ":" ";" pair ${pair})
  list(GET pair 0 name)
  list(GET pair 1 target)
  if(NOT EXISTS ${vx_kernel_include}/${name})
    file(CREATE_LINK ${target} ${vx_kernel_include}/${name} SYMBOLIC)
  endif()
endforeach()
set(vx_c_search "-nostdinc -isystem ${VX_MUSL_INCLUDE} -isystem ${vx_gcc_include} -idirafter ${vx_kernel_include}")
set(CMAKE_C_FLAGS_INIT "${vx_c_search}")
set(CMAKE_CXX_FLAGS_INIT "-include ${CMAKE_CURRENT_LIST_DIR}/musl_cxx_headers.h -nostdinc -isystem ${vx_cxx_include} -isystem ${vx_cxx_include_target} -isystem ${VX_MUSL_INCLUDE} -isystem ${vx_gcc_include} -idirafter ${vx_kernel_include}")

# The link: musl's start files around the objects, musl's libc and libgcc
# after them, nothing of glibc's. The driver's -static-pie
# (cmake/flags.cmake) still makes the linker's static PIE (-static -pie
# --no-dynamic-linker -z text), which rcrt1.o relocates at its start; an
# unhardened build (-DVX_HARDEN=OFF) links a plain static program, which
# crt1.o starts. A dynamic link would need musl's loader on the machine
# that runs the program, which is what this build is for doing without.
if(DEFINED VX_STATIC AND NOT VX_STATIC)
  message(FATAL_ERROR "The musl build links its programs statically: VX_STATIC cannot be OFF")
endif()
if(DEFINED VX_HARDEN AND NOT VX_HARDEN)
  set(vx_musl_start ${VX_MUSL_ROOT}/crt1.o)
else()
  set(vx_musl_start ${VX_MUSL_ROOT}/rcrt1.o)
endif()
# musl 1.2.3's self-relocation applies REL and RELA relocations only (packed
# relative ones, DT_RELR, came with musl 1.2.4): a program linked with them
# would fault on its first pointer in data.
set(VX_NO_RELR ON)
set(vx_musl_libraries "-L${VX_MUSL_ROOT} -Wl,--start-group -lc ${vx_libgcc} -Wl,--end-group")
foreach(lang C CXX)
  set(CMAKE_${lang}_LINK_EXECUTABLE
    "<CMAKE_${lang}_COMPILER> <FLAGS> <CMAKE_${lang}_LINK_FLAGS> <LINK_FLAGS> -nostdlib -nostartfiles ${vx_musl_start} ${VX_MUSL_ROOT}/crti.o ${vx_crtbegin} <OBJECTS> -o <TARGET> <LINK_LIBRARIES> ${vx_musl_libraries} ${vx_crtend} ${VX_MUSL_ROOT}/crtn.o")
endforeach()

# What the configure checks link must be linkable too.
set(CMAKE_TRY_COMPILE_TARGET_TYPE STATIC_LIBRARY)
