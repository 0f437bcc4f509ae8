# Install rules: the program, its manual page and the documents every
# package carries (README, guides, licence, third-party notices, release notes), laid
# out by the GNU directory conventions (so --prefix and DESTDIR work as users
# expect), or side by side for a Windows zip. Test programs and fuzz targets
# have none; the companion command adds its own program and page.
include(GNUInstallDirs)

# The notices name what the linker's maps show linked into the programs
# (cmake/link_map.cmake), written into packaging/ of the build tree.
include(${PROJECT_SOURCE_DIR}/cmake/link_map.cmake)
vx_link_map(vx_h308d2e5)
vx_link_map(vx_h308d2e5-lot)
set(vx_linked_dir ${PROJECT_BINARY_DIR}/packaging)
vx_runtime_notices(vx_programs OUTPUT_DIR ${vx_linked_dir} PROGRAMS vx_h308d2e5 vx_h308d2e5-lot
  COPYRIGHT_TEMPLATE ${PROJECT_SOURCE_DIR}/packaging/debian/copyright.in)
set(vx_notices ${vx_linked_dir}/THIRD-PARTY-NOTICES.txt)
set(vx_release_documents ${PROJECT_SOURCE_DIR}/LICENSE ${vx_notices} ${PROJECT_SOURCE_DIR}/NEWS.md)
# The guides go to doc/ beside the README, as in the sources, so that the
# README's links hold where it is read offline; SECURITY.md, once the sources
# have one, beside the README.
set(vx_guides ${PROJECT_SOURCE_DIR}/doc/GUIDE.md ${PROJECT_SOURCE_DIR}/doc/FAQ.md ${PROJECT_SOURCE_DIR}/doc/platforms.md)
set(vx_front_documents ${PROJECT_SOURCE_DIR}/README.md)
if(EXISTS ${PROJECT_SOURCE_DIR}/SECURITY.md)
  list(APPEND vx_front_documents ${PROJECT_SOURCE_DIR}/SECURITY.md)
endif()
# The musl build links musl and libgcc alone, as its link maps show: its
# notices come from them too, with Debian's record of the musl package it
# was linked from beside them.
if(VX_MUSL_ROOT)
  set(vx_musl_copyright /usr/share/doc/musl/copyright)
  if(EXISTS ${vx_musl_copyright})
    install(FILES ${vx_musl_copyright} DESTINATION ${CMAKE_INSTALL_DOCDIR} RENAME musl-copyright COMPONENT doc)
  endif()
endif()

if(CMAKE_SYSTEM_NAME STREQUAL "Windows")
  install(TARGETS vx_h308d2e5 vx_h308d2e5-lot RUNTIME DESTINATION . COMPONENT program)
  # The programs are built with their symbols, which the build's checks read,
  # and installed without: strip stamps the time of SOURCE_DATE_EPOCH into a
  # PE file, 0 here, the time the linker wrote (cmake/flags.cmake).
  foreach(program vx_h308d2e5 vx_h308d2e5-lot)
    install(CODE "execute_process(COMMAND \"${CMAKE_COMMAND}\" -E env SOURCE_DATE_EPOCH=0
        \"${CMAKE_STRIP}\" --strip-all \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${program}.exe\"
      COMMAND_ERROR_IS_FATAL ANY)" COMPONENT program)
  endforeach()
  # Every document with CR LF line ends, as Notepad and every Windows editor
  # expect them: README.txt is the Windows quick start, then the README,
  # with a byte order mark, since the README is UTF-8, and so are the guides
  # in doc\; the manual pages come as plain text (vx_h308d2e5.txt,
  # vx_h308d2e5-lot.txt), which the companion's --help names.
  find_program(VX_MANDOC mandoc)
  set(vx_windows_dir ${PROJECT_BINARY_DIR}/packaging/windows)
  file(MAKE_DIRECTORY ${vx_windows_dir} ${vx_windows_dir}/doc)
  set(vx_windows_documents "")
  set(vx_windows_guides "")
  # FOLDER doc: a guide, installed in doc\ of the zip's folder.
  function(vx_windows_text name)
    cmake_parse_arguments(PARSE_ARGV 1 arg "" "FOLDER" "INPUTS;OPTIONS")
    set(output ${vx_windows_dir}/${name})
    if(arg_FOLDER)
      set(output ${vx_windows_dir}/${arg_FOLDER}/${name})
    endif()
    list(JOIN arg_INPUTS "$<SEMICOLON>" inputs)
    add_custom_command(OUTPUT ${output}
      COMMAND ${CMAKE_COMMAND} -DOUTPUT=${output} "-DINPUTS=${inputs}" ${arg_OPTIONS}
        -P ${PROJECT_SOURCE_DIR}/cmake/crlf_text.cmake
      DEPENDS ${arg_INPUTS} ${PROJECT_SOURCE_DIR}/cmake/crlf_text.cmake
      COMMENT "Writing ${name} for Windows"
      VERBATIM)
    if(arg_FOLDER)
      set(vx_windows_guides ${vx_windows_guides} ${output} PARENT_SCOPE)
    else()
      set(vx_windows_documents ${vx_windows_documents} ${output} PARENT_SCOPE)
    endif()
  endfunction()
  vx_windows_text(README.txt INPUTS ${PROJECT_SOURCE_DIR}/packaging/windows/quick_start.txt
    ${PROJECT_SOURCE_DIR}/README.md OPTIONS -DBOM=ON)
  foreach(guide IN LISTS vx_guides)
    get_filename_component(guide_name ${guide} NAME)
    vx_windows_text(${guide_name} FOLDER doc INPUTS ${guide} OPTIONS -DBOM=ON)
  endforeach()
  if(EXISTS ${PROJECT_SOURCE_DIR}/SECURITY.md)
    vx_windows_text(SECURITY.md INPUTS ${PROJECT_SOURCE_DIR}/SECURITY.md OPTIONS -DBOM=ON)
  endif()
  vx_windows_text(LICENSE INPUTS ${PROJECT_SOURCE_DIR}/LICENSE)
  vx_windows_text(NEWS.md INPUTS ${PROJECT_SOURCE_DIR}/NEWS.md)
  vx_windows_text(THIRD-PARTY-NOTICES.txt INPUTS ${vx_notices})
  if(VX_MANDOC)
    foreach(page vx_h308d2e5 vx_h308d2e5-lot)
      set(formatted ${vx_windows_dir}/${page}.ascii)
      add_custom_command(OUTPUT ${formatted}
        COMMAND ${VX_MANDOC} -T ascii ${PROJECT_SOURCE_DIR}/doc/${page}.1 > ${formatted}
        DEPENDS ${PROJECT_SOURCE_DIR}/doc/${page}.1
        COMMENT "Formatting the manual page ${page}.1 as text")
      vx_windows_text(${page}.txt INPUTS ${formatted} OPTIONS -DPLAIN=ON)
    endforeach()
  else()
    message(WARNING "mandoc not found: the .zip cannot hold the manual pages (install the Debian package \"mandoc\")")
  endif()
  add_custom_target(vx_windows_documents ALL DEPENDS ${vx_windows_documents} ${vx_windows_guides})
  # The notices come from the target that makes them, never made twice at once.
  add_dependencies(vx_windows_documents vx_programs_notices)
  install(FILES ${vx_windows_documents} DESTINATION . COMPONENT doc)
  install(FILES ${vx_windows_guides} DESTINATION doc COMPONENT doc)
  return()
endif()

install(TARGETS vx_h308d2e5 vx_h308d2e5-lot RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT program)
install(FILES ${vx_front_documents} ${vx_release_documents} DESTINATION ${CMAKE_INSTALL_DOCDIR} COMPONENT doc)
install(FILES ${vx_guides} DESTINATION ${CMAKE_INSTALL_DOCDIR}/doc COMPONENT doc)

# The pages are installed compressed as Debian wants them (-9 for the smallest
# file, -n so that the bytes do not depend on the build's time).
find_program(VX_GZIP gzip)
if(NOT VX_GZIP)
  message(FATAL_ERROR "gzip not found, which compresses the manual pages: install the Debian package \"gzip\"")
endif()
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
