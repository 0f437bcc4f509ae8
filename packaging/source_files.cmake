# The source package's CPACK_IGNORE_FILES: the files that git tracks when
# cpack runs, and nothing else. Included by the package configuration that
# cpack reads (cmake/packaging.cmake), so that a file made after cmake ran
# (an editor's backup, a core dump, a new build tree) stays out, and a file
# added to git since is in. Without git (an unpacked source package) all is
# taken but the directories that builds and tests make, left out by name.
#   vx_source_ignore(<source dir> <out>)
function(vx_regex_escape text out)
  string(REGEX REPLACE "([][.*+?^$(){}|\\\\])" "\\\\\\1" text "${text}")
  set(${out} "${text}" PARENT_SCOPE)
endfunction()

function(vx_source_ignore root out)
  vx_regex_escape("${root}" escaped_root)
  set(ignore "/\\.git$" "/\\.git/" "^${escaped_root}/build[^/]*/" "^${escaped_root}/fuzz-out/")
  find_program(vx_git git)
  if(vx_git AND EXISTS "${root}/.git")
    # --others without --exclude-standard: ignored files are left out too.
    execute_process(COMMAND "${vx_git}" -C "${root}" -c core.quotepath=off ls-files --others --directory
      OUTPUT_VARIABLE untracked RESULT_VARIABLE status ERROR_VARIABLE errors)
    if(NOT status EQUAL 0)
      message(FATAL_ERROR "git ls-files in ${root} failed: ${errors}")
    endif()
    string(REPLACE "\n" ";" untracked "${untracked}")
    foreach(entry IN LISTS untracked)
      if(NOT entry STREQUAL "")
        vx_regex_escape("${entry}" entry)
        list(APPEND ignore "^${escaped_root}/${entry}")
      endif()
    endforeach()
  endif()
  set(${out} "${ignore}" PARENT_SCOPE)
endfunction()
