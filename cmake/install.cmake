# Install rules: the program, its manual page and the README, laid out by the
# GNU directory conventions (so --prefix and DESTDIR work as users expect), or
# side by side for a Windows zip. Test programs and fuzz targets have none.
include(GNUInstallDirs)

if(CMAKE_SYSTEM_NAME STREQUAL "Windows")
  install(TARGETS vx_h308d2e5 vx_h308d2e5-lot RUNTIME DESTINATION . COMPONENT program)
  install(FILES README.md DESTINATION . COMPONENT doc)
  return()
endif()

install(TARGETS vx_h308d2e5 vx_h308d2e5-lot RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT program)
install(FILES README.md DESTINATION ${CMAKE_INSTALL_DOCDIR} COMPONENT doc)

# The pages are installed compressed as Debian wants them (-9 for the smallest
# file, -n so that the bytes do not depend on the build's time).
find_program(VX_GZIP gzip REQUIRED)
# The checker's page and the batch companion's, each target named after its page.
foreach(page vx_h308d2e5 vx_h308d2e5-lot)
  set(page_gz ${PROJECT_BINARY_DIR}/doc/${page}.1.gz)
  add_custom_command(OUTPUT ${page_gz}
    COMMAND ${CMAKE_COMMAND} -E copy ${PROJECT_SOURCE_DIR}/doc/${page}.1 ${PROJECT_BINARY_DIR}/doc/${page}.1
    COMMAND ${VX_GZIP} -9nf ${PROJECT_BINARY_DIR}/doc/${page}.1
    DEPENDS ${PROJECT_SOURCE_DIR}/doc/${page}.1
    COMMENT "Compressing the manual page ${page}.1"
    VERBATIM)
  string(REPLACE "-" "_" target ${page})
  add_custom_target(${target}_manual_page ALL DEPENDS ${page_gz})
  install(FILES ${page_gz} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1 COMPONENT program)
endforeach()
