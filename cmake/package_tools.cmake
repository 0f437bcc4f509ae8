# The programs that making each package calls, looked for when cmake runs.
# One missing is named with the Debian package that provides it; the build
# goes on (a package is not needed to build or test the programs), and cpack
# refuses, with the same words, to make a package that needs it
# (packaging/package_tools_check.cmake), before it writes anything.
#   vx_package_tool(<generator> <program> <Debian package>)
set(CPACK_VX_TOOLS "")
function(vx_package_tool generator program provider)
  string(MAKE_C_IDENTIFIER "VX_TOOL_${program}" variable)
  find_program(${variable} ${program})
  if(NOT ${variable})
    message(WARNING "${program} not found: the ${generator} package cannot be made (install the Debian package "
      "\"${provider}\")")
  endif()
  set(CPACK_VX_TOOLS ${CPACK_VX_TOOLS} "${generator}|${program}|${provider}|${${variable}}" PARENT_SCOPE)
endfunction()
