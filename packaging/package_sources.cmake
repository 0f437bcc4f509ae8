# Read by cpack with each package's configuration: for the source package
# (the one made from installed directories), the files to leave out, listed
# now rather than when cmake ran (packaging/source_files.cmake).
if(NOT CPACK_INSTALLED_DIRECTORIES)
  return()
endif()
include("${CPACK_VX_SOURCE_DIR}/packaging/source_files.cmake")
vx_source_ignore("${CPACK_VX_SOURCE_DIR}" CPACK_IGNORE_FILES)
