# The program raises its failures by a jump (failures/region.h) and calls no
# library function that throws: a single throwing call, even one that never
# throws at run time, links the C++ library's exception machinery, its string
# classes and demangler into the static program (116 KB of code and as much
# peak memory). Every link of the program is checked for it, so that such a
# call fails the build where it is made; cmake/exception_free_check.cmake says
# what is looked for and what the C library brings in of its own.
set(vx_exception_free_check ${CMAKE_CURRENT_LIST_DIR}/exception_free_check.cmake)

# Checks `target` after each link; the build fails when it holds any of it.
function(vx_check_exception_free target)
  if(NOT CMAKE_NM)
    message(WARNING "No nm found: ${target} is not checked for C++ exception machinery")
    return()
  endif()
  add_custom_command(TARGET ${target} POST_BUILD
    COMMAND ${CMAKE_COMMAND} -DNM=${CMAKE_NM} -DPROGRAM=$<TARGET_FILE:${target}> -P ${vx_exception_free_check}
    VERBATIM)
endfunction()
