# How the program is linked. Statically by default: a run is mostly its start,
# and a static program starts without loading and relocating shared libraries.
# The sanitizers need their shared run-time, and valgrind's memcheck can only
# follow the heap of a program linked against the shared C library, so both
# builds link it dynamically (-DVX_STATIC=OFF).
if(VX_SANITIZE OR VX_FUZZ)
  set(vx_static_default OFF)
else()
  set(vx_static_default ON)
endif()
option(VX_STATIC "Link the programs statically" ${vx_static_default})

# A Windows program is always linked so: it must run with no DLL beside it
# (libstdc++ of the posix thread model would bring winpthread's), and the
# system's own DLLs stay dynamic whatever the option says. The hardened
# POSIX program is a static PIE (cmake/hardening.cmake), loaded at a random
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
