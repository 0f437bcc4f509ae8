# Read by cpack with each package's configuration: stops before anything is
# made when a program that this package needs was missing when cmake ran or
# is gone since, and names the Debian package to install
# (cmake/package_tools.cmake lists them).
# The source package is a TGZ as well, the one made from installed directories.
set(vx_generator "${CPACK_GENERATOR}")
if(CPACK_INSTALLED_DIRECTORIES)
  set(vx_generator source)
endif()
set(vx_missing "")
foreach(entry IN LISTS CPACK_VX_TOOLS)
  string(REPLACE "|" ";" fields "${entry}")
  list(GET fields 0 generator)
  list(GET fields 1 program)
  list(GET fields 2 provider)
  list(LENGTH fields count)
  set(path "")
  if(count GREATER 3)
    list(GET fields 3 path)
  endif()
  if(generator STREQUAL vx_generator AND (NOT path OR path MATCHES "-NOTFOUND$" OR NOT EXISTS "${path}"))
    list(APPEND vx_missing "${program} (Debian package \"${provider}\")")
  endif()
endforeach()
if(vx_missing)
  list(JOIN vx_missing ", " vx_missing)
  message(FATAL_ERROR "The ${vx_generator} package needs ${vx_missing}: install it and run cmake again.")
endif()
