# Install rules: the program, its manual page and the README, laid out by the
# GNU directory conventions (so --prefix and DESTDIR work as users expect), or
# side by side for a Windows zip. Test programs and fuzz targets have none.
include(GNUInstallDirs)

if(CMAKE_SYSTEM_NAME STREQUAL "Windows")
  install(TARGETS vx_h308d2e5 RUNTIME DESTINATION . COMPONENT program)
  install(FILES README.md DESTINATION . COMPONENT doc)
  return()
endif()

install(TARGETS vx_h308d2e5 RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT program)
install(FILES README.md DESTINATION ${CMAKE_INSTALL_DOCDIR} COMPONENT doc)

# The page is installed compressed as Debian wants it (-9 for the smallest
# file, -n so that the bytes do not depend on the build's time).
find_program(VX_GZIP gzip REQUIRED)
set(vx_manual_page ${PROJECT_SOURCE_DIR}/doc/vx_h308d2e5.1)
set(vx_manual_page_gz ${PROJECT_BINARY_DIR}/doc/vx_h308d2e5.1.gz)
add_custom_command(OUTPUT ${vx_manual_page_gz}
  COMMAND ${CMAKE_COMMAND} -E copy ${vx_manual_page} ${PROJECT_BINARY_DIR}/doc/vx_h308d2e5.1
  COMMAND ${VX_GZIP} -9nf ${PROJECT_BINARY_DIR}/doc/vx_h308d2e5.1
  DEPENDS ${vx_manual_page}
  COMMENT "Compressing the manual page"
  VERBATIM)
add_custom_target(vx_manual_page ALL DEPENDS ${vx_manual_page_gz})
install(FILES ${vx_manual_page_gz} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1 COMPONENT program)
