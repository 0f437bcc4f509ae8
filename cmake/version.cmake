# The version that each program carries, so that a binary says which release
# it is without being run (it ignores its arguments): an ELF note on POSIX,
# readable with `readelf -n` (the "FDO" packaging-metadata note that tools
# such as systemd-coredump read), and a version resource on Windows, shown
# by the file's Properties. Both come from project()'s version.
#
#   vx_program_version(TARGET "file description")
if(WIN32)
  enable_language(RC)
endif()

function(vx_program_version target description)
  set(vx_version_name ${target})
  set(vx_version_description "${description}")
  set(vx_version_commas "${PROJECT_VERSION_MAJOR},${PROJECT_VERSION_MINOR},${PROJECT_VERSION_PATCH},0")
  set(dir ${PROJECT_BINARY_DIR}/version)
  if(WIN32)
    configure_file(${PROJECT_SOURCE_DIR}/cmake/version.rc.in ${dir}/${target}.rc @ONLY)
    target_sources(${target} PRIVATE ${dir}/${target}.rc)
  else()
    configure_file(${PROJECT_SOURCE_DIR}/cmake/version_note.cpp.in ${dir}/${target}_note.cpp @ONLY)
    target_sources(${target} PRIVATE ${dir}/${target}_note.cpp)
  endif()
endfunction()
