# Install rules: the program, its manual page and the documents every
# package carries (README, licence, third-party notices, release notes), laid
# out by the GNU directory conventions (so --prefix and DESTDIR work as users
# expect), or side by side for a Windows zip. Test programs and fuzz targets
# have none; the companion command adds its own program and page.
include(GNUInstallDirs)

set(vx_release_documents ${PROJECT_SOURCE_DIR}/LICENSE ${PROJECT_SOURCE_DIR}/THIRD-PARTY-NOTICES.txt
  ${PROJECT_SOURCE_DIR}/NEWS.md)
# The musl build links musl and libgcc alone: its own notices, and Debian's
# record of the musl package it was linked from.
if(VX_MUSL_ROOT)
  set(vx_release_documents ${PROJECT_SOURCE_DIR}/LICENSE ${PROJECT_SOURCE_DIR}/packaging/musl/THIRD-PARTY-NOTICES.txt
    ${PROJECT_SOURCE_DIR}/NEWS.md)
  set(vx_musl_copyright /usr/share/doc/musl/copyright)
  if(EXISTS ${vx_musl_copyright})
    install(FILES ${vx_musl_copyright} DESTINATION ${CMAKE_INSTALL_DOCDIR} RENAME musl-copyright COMPONENT doc)
  endif()
endif()

if(CMAKE_SYSTEM_NAME STREQUAL "Windows")
  install(TARGETS vx_h308d2e5 vx_h308d2e5-lot RUNTIME DESTINATION . COMPONENT program)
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

install(TARGETS vx_h308d2e5 vx_h308d2e5-lot RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT program)
install(FILES README.md ${vx_release_documents} DESTINATION ${CMAKE_INSTALL_DOCDIR} COMPONENT doc)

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
