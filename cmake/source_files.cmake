# CPACK_SOURCE_IGNORE_FILES for the source package: the tracked files alone.
# Whatever git does not track (build trees, Wine prefixes, fuzz output, any
# stray file) is listed when cmake runs; the usual build directories are left
# out by name as well, should they appear later or git be missing.
function(vx_regex_escape text out)
  string(REGEX REPLACE "([][.*+?^$(){}|\\\\])" "\\\\\\1" text "${text}")
  set(${out} "${text}" PARENT_SCOPE)
endfunction()

vx_regex_escape("${PROJECT_SOURCE_DIR}" vx_root)
set(vx_source_ignore "/\\.git$" "/\\.git/" "^${vx_root}/build[^/]*/" "^${vx_root}/fuzz-out/")
find_program(VX_GIT git)
if(VX_GIT AND EXISTS ${PROJECT_SOURCE_DIR}/.git)
  execute_process(COMMAND ${VX_GIT} -C ${PROJECT_SOURCE_DIR} -c core.quotepath=off ls-files --others --directory
    OUTPUT_VARIABLE vx_untracked RESULT_VARIABLE vx_git_status ERROR_QUIET)
  if(vx_git_status EQUAL 0)
    string(REPLACE "\n" ";" vx_untracked "${vx_untracked}")
    foreach(entry IN LISTS vx_untracked)
      if(NOT entry STREQUAL "")
        vx_regex_escape("${entry}" entry)
        list(APPEND vx_source_ignore "^${vx_root}/${entry}")
      endif()
    endforeach()
  endif()
endif()
# CPack writes the list into CPackSourceConfig.cmake as it is, in a quoted
# string, which takes each backslash for an escape: they are doubled.
string(REPLACE "\\" "\\\\" vx_source_ignore "${vx_source_ignore}")
set(CPACK_SOURCE_IGNORE_FILES ${vx_source_ignore})
