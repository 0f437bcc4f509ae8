# Builds that give the same bytes wherever and whenever they run: the source
# and build directories are mapped out of file names, debugging information
# and macros, and a Windows program records no link time. (The packages take
# their one time from SOURCE_DATE_EPOCH: cmake/package_epoch.cmake.)
# The compiler applies the last map that matches: the build tree's comes
# last, so that it wins when the build tree lies inside the source tree.
# The coverage build keeps its names whole (cmake/coverage.cmake).
if(NOT VX_COVERAGE)
  target_compile_options(vx_options INTERFACE
    -ffile-prefix-map=${PROJECT_SOURCE_DIR}=.
    -ffile-prefix-map=${PROJECT_BINARY_DIR}=build)
endif()
# A Windows program is linked without debugging information
# (--strip-debug; its symbols stay, for the build's checks that read them)
# and with no link time; it loses its symbols when installed
# (cmake/install.cmake), by a strip told the same time, 0, which binutils
# stamps into a PE file it rewrites (SOURCE_DATE_EPOCH, or else the clock).
if(WIN32)
  target_link_options(vx_program_link INTERFACE -Wl,--no-insert-timestamp -Wl,--strip-debug)
endif()
