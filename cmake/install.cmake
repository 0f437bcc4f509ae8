# Install rules: the program, its manual page and the documents every
# package carries (README, licence, third-party notices, release notes), laid
# out by the GNU directory conventions (so --prefix and DESTDIR work as users
# expect), or side by side for a Windows zip. Test programs and fuzz targets
# have none; the companion command adds its own program and page.
include(GNUInstallDirs)

set(vx_release_documents ${PROJECT_SOURCE_DIR}/LICENSE ${PROJECT_SOURCE_DIR}/THIRD-PARTY-NOTICES.txt
  ${PROJECT_SOURCE_DIR}/NEWS.md)

if(CMAKE_SYSTEM_NAME STREQUAL "Windows")
  install(TARGETS vx_h308d2e5 RUNTIME DESTINATION . COMPONENT program)
  # README.txt: the Windows quick start, then the README, with CR LF line
  # ends as Notepad and every Windows editor expect.
  set(vx_readme_txt ${PROJECT_BINARY_DIR}/packaging/README.txt)
  add_custom_command(OUTPUT ${vx_readme_txt}
    COMMAND ${CMAKE_COMMAND} -DOUTPUT=${vx_readme_txt}
      "-DINPUTS=${PROJECT_SOURCE_DIR}/packaging/windows/quick_start.txt$<SEMICOLON>${PROJECT_SOURCE_DIR}/README.md"
      -P ${PROJECT_SOURCE_DIR}/cmake/crlf_text.cmake
    DEPENDS ${PROJECT_SOURCE_DIR}/packaging/windows/quick_start.txt ${PROJECT_SOURCE_DIR}/README.md
      ${PROJECT_SOURCE_DIR}/cmake/crlf_text.cmake
    COMMENT "Writing the Windows README.txt"
    VERBATIM)
  add_custom_target(vx_windows_readme ALL DEPENDS ${vx_readme_txt})
  install(FILES ${vx_readme_txt} ${vx_release_documents} DESTINATION . COMPONENT doc)
  return()
endif()

install(TARGETS vx_h308d2e5 RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT program)
install(FILES README.md ${vx_release_documents} DESTINATION ${CMAKE_INSTALL_DOCDIR} COMPONENT doc)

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
