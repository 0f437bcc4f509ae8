# Sets SOURCE_DATE_EPOCH for cpack when the caller has not: the time of the
# last commit; outside a git checkout (an unpacked source package), the same
# time as the source package recorded it (packaging/source_commit.cmake,
# written by packaging/package_finish.cmake), or failing that the date of the
# Debian changelog's latest entry. Every time a package records is this one,
# so that a rebuild from the source package gives the bytes of a build from
# git.
if(NOT "$ENV{SOURCE_DATE_EPOCH}" STREQUAL "")
  return()
endif()
set(vx_epoch "")
find_program(vx_git git)
if(vx_git AND EXISTS "${CPACK_VX_SOURCE_DIR}/.git")
  execute_process(COMMAND "${vx_git}" -C "${CPACK_VX_SOURCE_DIR}" log -1 --format=%ct
    OUTPUT_VARIABLE vx_epoch OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
endif()
set(vx_source_record "${CPACK_VX_SOURCE_DIR}/packaging/source_commit.cmake")
if(NOT vx_epoch MATCHES "^[0-9]+$" AND EXISTS "${vx_source_record}")
  include("${vx_source_record}")
  set(vx_epoch "${VX_SOURCE_EPOCH}")
endif()
if(NOT vx_epoch MATCHES "^[0-9]+$")
  file(STRINGS "${CPACK_VX_SOURCE_DIR}/packaging/debian/changelog" vx_signature REGEX "^ -- " LIMIT_COUNT 1)
  string(REGEX REPLACE "^ -- .*>  " "" vx_date "${vx_signature}")
  execute_process(COMMAND date -u -d "${vx_date}" +%s OUTPUT_VARIABLE vx_epoch
    OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)
endif()
set(ENV{SOURCE_DATE_EPOCH} "${vx_epoch}")
