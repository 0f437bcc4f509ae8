# Packages made by CPack: a Debian package and a .tar.gz on POSIX, a .zip on
# Windows. They carry the project's version; the program itself never shows it.
set(VX_PACKAGE_MAINTAINER "Seed 300a8fa4 maintainers <maintainers@users.noreply.c-seed-300a8fa4.example>"
  CACHE STRING "Maintainer named in the packages")

set(CPACK_PACKAGE_NAME ${PROJECT_NAME})
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "vx_h308d2e5 maintainers")
set(CPACK_PACKAGE_CONTACT ${VX_PACKAGE_MAINTAINER})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "checker of the descriptor file of a data set")
set(CPACK_PACKAGE_DESCRIPTION [=[
vx_h308d2e5 checks the descriptor file VX_H308D2E1.txt in the current
directory before a data set is processed: its keyword lines, its format
code and the name of the data file that it records, which it writes out.
Its output and its exit status are fixed, so that unattended scripts can
compare or test them. Its messages are in French.]=])
set(CPACK_RESOURCE_FILE_README ${PROJECT_SOURCE_DIR}/README.md)
set(CPACK_RESOURCE_FILE_LICENSE ${PROJECT_SOURCE_DIR}/LICENSE)
# The shipped programs carry no debugging information.
set(CPACK_STRIP_FILES ON)

# Run by cpack on each package it has made, before it is copied out: the
# package made again with sorted members, fixed owners and times, so that
# two builds of a commit give the same bytes. The time is SOURCE_DATE_EPOCH,
# by default the last commit's (packaging/package_finish.cmake). Then cpack
# writes the package's SHA-256 checksum beside it, of the bytes made again,
# as `sha256sum -c` reads: "<hash>  <name>".
set(CPACK_POST_BUILD_SCRIPTS ${PROJECT_SOURCE_DIR}/packaging/package_finish.cmake)
set(CPACK_PACKAGE_CHECKSUM SHA256)
set(CPACK_VX_SOURCE_DIR ${PROJECT_SOURCE_DIR})
set(CPACK_VX_CXX_COMPILER ${CMAKE_CXX_COMPILER})
set(CPACK_VX_DEB_NAME vx-h308d2e5)
# The sources of what the linker's maps show linked in (cmake/link_map.cmake).
set(CPACK_VX_STATIC_BUILT_USING ${PROJECT_BINARY_DIR}/packaging/static-built-using.txt)

# The source package: the files that git tracks when cpack runs and nothing
# else (no build tree, no Wine prefix), listed by the package configuration
# below (packaging/source_files.cmake); packaging/package_finish.cmake records in it
# the commit and its time, which a build without git reads.
set(CPACK_SOURCE_GENERATOR TGZ)
set(CPACK_SOURCE_PACKAGE_FILE_NAME ${PROJECT_NAME}-${PROJECT_VERSION}-source)

# What each package's making calls, checked now and again by cpack.
include(${PROJECT_SOURCE_DIR}/cmake/package_tools.cmake)
foreach(tool tar gzip)
  vx_package_tool(source ${tool} ${tool})
endforeach()
if(EXISTS ${PROJECT_SOURCE_DIR}/.git)
  vx_package_tool(source git git)
endif()
if(CMAKE_SYSTEM_NAME STREQUAL "Windows")
  vx_package_tool(ZIP zip zip)
  vx_package_tool(ZIP unzip unzip)
  vx_package_tool(ZIP mandoc mandoc)
  # The programs are stripped as they are installed (cmake/install.cmake).
  vx_package_tool(ZIP x86_64-w64-mingw32-strip binutils-mingw-w64-x86-64)
else()
  vx_package_tool(TGZ tar tar)
  vx_package_tool(TGZ gzip gzip)
  vx_package_tool(DEB dpkg-deb dpkg)
  vx_package_tool(DEB dpkg-query dpkg)
  vx_package_tool(DEB dpkg-shlibdeps dpkg-dev)
  vx_package_tool(DEB file file)
  vx_package_tool(DEB gzip gzip)
endif()

set(CPACK_PROJECT_CONFIG_FILE ${PROJECT_BINARY_DIR}/packaging/generator_choices.cmake)
if(CMAKE_SYSTEM_NAME STREQUAL "Windows")
  file(CONFIGURE OUTPUT ${CPACK_PROJECT_CONFIG_FILE} @ONLY CONTENT [[
include("@PROJECT_SOURCE_DIR@/packaging/package_tools_check.cmake")
include("@PROJECT_SOURCE_DIR@/packaging/package_epoch.cmake")
include("@PROJECT_SOURCE_DIR@/packaging/package_sources.cmake")
]])
  set(CPACK_GENERATOR ZIP)
  # The programs are stripped as they are installed, with a fixed time
  # (cmake/install.cmake): CPack's own stripping would stamp the clock's.
  set(CPACK_STRIP_FILES OFF)
  include(CPack)
  return()
endif()
set(CPACK_GENERATOR DEB TGZ)
# The musl build: one .tar.gz named for its target, for systems with any C
# library or none; a Debian system takes the glibc build's .deb.
if(VX_MUSL_ROOT)
  set(CPACK_GENERATOR TGZ)
  set(CPACK_SYSTEM_NAME x86_64-linux-musl)
endif()

# Debian names: no underscore in a package name, and its documentation,
# copyright and changelog in /usr/share/doc/<package>.
set(vx_deb_name ${CPACK_VX_DEB_NAME})
set(CPACK_DEBIAN_PACKAGE_NAME ${vx_deb_name})
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER ${VX_PACKAGE_MAINTAINER})
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# The architecture is the target's: dpkg would name the build machine's. The
# .tar.gz names it too, beside the x86-64 one's plain "Linux".
if(CMAKE_SYSTEM_PROCESSOR STREQUAL "aarch64")
  set(CPACK_DEBIAN_PACKAGE_ARCHITECTURE arm64)
  set(CPACK_SYSTEM_NAME Linux-aarch64)
endif()
# Depends is what dpkg-shlibdeps finds; a static program gets none.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)

set(vx_deb_docdir ${CMAKE_INSTALL_DATAROOTDIR}/doc/${vx_deb_name})
set(vx_changelog_gz ${PROJECT_BINARY_DIR}/packaging/changelog.gz)
add_custom_command(OUTPUT ${vx_changelog_gz}
  COMMAND ${CMAKE_COMMAND} -E copy ${PROJECT_SOURCE_DIR}/packaging/debian/changelog ${PROJECT_BINARY_DIR}/packaging/changelog
  COMMAND ${VX_GZIP} -9nf ${PROJECT_BINARY_DIR}/packaging/changelog
  DEPENDS ${PROJECT_SOURCE_DIR}/packaging/debian/changelog
  COMMENT "Compressing the Debian changelog"
  VERBATIM)
add_custom_target(vx_debian_changelog ALL DEPENDS ${vx_changelog_gz})
include(${PROJECT_SOURCE_DIR}/cmake/systemd_units.cmake)
# Only the Debian package installs this component, in place of "doc".
install(FILES ${vx_front_documents} ${vx_release_documents} ${vx_linked_dir}/copyright ${vx_changelog_gz}
  DESTINATION ${vx_deb_docdir} COMPONENT debian EXCLUDE_FROM_ALL)
install(FILES ${vx_guides} DESTINATION ${vx_deb_docdir}/doc COMPONENT debian EXCLUDE_FROM_ALL)

# Read by cpack once per generator, with CPACK_GENERATOR set to it.
file(CONFIGURE OUTPUT ${CPACK_PROJECT_CONFIG_FILE} @ONLY CONTENT [[
include("@PROJECT_SOURCE_DIR@/packaging/package_tools_check.cmake")
include("@PROJECT_SOURCE_DIR@/packaging/package_epoch.cmake")
include("@PROJECT_SOURCE_DIR@/packaging/package_sources.cmake")
if(CPACK_GENERATOR STREQUAL "DEB")
  set(CPACK_INSTALL_CMAKE_PROJECTS "@PROJECT_BINARY_DIR@;@PROJECT_NAME@;program;/;@PROJECT_BINARY_DIR@;@PROJECT_NAME@;debian;/;@PROJECT_BINARY_DIR@;@PROJECT_NAME@;systemd;/")
endif()
]])

# Run by cpack on the staged files of each package. Directories get mode 0755
# whatever the umask of the build (lintian wants it so). A statically linked
# program is a deliberate choice of the build (-static or -static-pie), which
# lintian reports unless the package says so: the Debian package then ships
# an override for the one tag that the kind of static program draws.
set(CPACK_PRE_BUILD_SCRIPTS ${PROJECT_BINARY_DIR}/packaging/staged_files.cmake)
file(CONFIGURE OUTPUT ${CPACK_PRE_BUILD_SCRIPTS} @ONLY CONTENT [[
set(staged "${CPACK_TEMPORARY_INSTALL_DIRECTORY}")

function(static_program_tag program out)
  find_program(file_command file REQUIRED)
  execute_process(COMMAND "${file_command}" -b "${program}"
    OUTPUT_VARIABLE kind COMMAND_ERROR_IS_FATAL ANY)
  set(${out} "" PARENT_SCOPE)
  if(kind MATCHES "statically linked")
    set(${out} statically-linked-binary PARENT_SCOPE)
  elseif(kind MATCHES "static-pie linked")
    # lintian takes a static PIE for a shared object that lacks libc.
    set(${out} shared-library-lacks-prerequisites PARENT_SCOPE)
  endif()
endfunction()

# One override line for each static program installed.
if(CPACK_GENERATOR STREQUAL "DEB")
  file(GLOB programs RELATIVE "${staged}" "${staged}/usr/bin/*")
  list(SORT programs)
  set(lines "")
  foreach(program IN LISTS programs)
    static_program_tag("${staged}/${program}" tag)
    if(tag)
      string(APPEND lines "@vx_deb_name@: ${tag} [${program}]\n")
    endif()
  endforeach()
  if(lines)
    # packaging/package_finish.cmake records the static libraries' sources in
    # dpkg's Static-Built-Using field, which the lintian of Debian 12 does
    # not know yet.
    string(APPEND lines "# dpkg's field for the sources of what is linked statically, unknown to lintian 2.116.\n"
      "@vx_deb_name@: unknown-field Static-Built-Using\n")
    set(override "${staged}/usr/share/lintian/overrides/@vx_deb_name@")
    file(WRITE "${override}" "# Linked statically on purpose: the programs carry their own run-time.\n" "${lines}")
    file(CHMOD "${override}" FILE_PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
  endif()
endif()

file(GLOB_RECURSE directories LIST_DIRECTORIES true "${staged}/*")
foreach(entry IN LISTS directories)
  if(IS_DIRECTORY "${entry}")
    file(CHMOD "${entry}" DIRECTORY_PERMISSIONS
      OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
  endif()
endforeach()
]])

include(CPack)
