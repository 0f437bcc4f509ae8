# Run by cpack on each package that it has made (CPACK_POST_BUILD_SCRIPTS),
# before the package is copied out. The package is made again from its own
# contents, its members sorted by name, owned by root, dated
# SOURCE_DATE_EPOCH (packaging/package_epoch.cmake) and with normalised modes,
# so that two builds of one commit, in any directories and at any times,
# give the same bytes. A Debian package of static programs also records
# the source packages they were linked from (Static-Built-Using), as the
# linker's maps show them (cmake/link_map.cmake). cpack then writes each
# package's SHA-256 checksum beside it (CPACK_PACKAGE_CHECKSUM).
set(vx_epoch "$ENV{SOURCE_DATE_EPOCH}")
if(NOT vx_epoch MATCHES "^[0-9]+$")
  message(FATAL_ERROR "SOURCE_DATE_EPOCH is not set (packaging/package_epoch.cmake sets it)")
endif()

# A step that fails takes the package being made with it, and its checksum,
# and those of an earlier run in the output directory, so that no package is
# left that was not finished, nor one that a reader would take for this
# run's: cpack then stops with the step's message.
function(vx_give_up message)
  set(out "${CPACK_PACKAGE_DIRECTORY}/${vx_package_name}")
  file(REMOVE "${vx_package}" "${vx_package}.sha256" "${out}" "${out}.sha256")
  message(FATAL_ERROR "${vx_package_name} not made: ${message}")
endfunction()

function(vx_run)
  execute_process(COMMAND ${ARGN} OUTPUT_QUIET RESULT_VARIABLE status ERROR_VARIABLE errors)
  if(NOT status STREQUAL "0")
    list(JOIN ARGN " " command)
    vx_give_up("${command}: ${status}\n${errors}")
  endif()
endfunction()

# vx_run_piped(<output file> COMMAND ... COMMAND ...): a pipeline into a file.
function(vx_run_piped output)
  execute_process(${ARGN} OUTPUT_FILE "${output}" RESULTS_VARIABLE statuses ERROR_VARIABLE errors)
  foreach(status IN LISTS statuses)
    if(NOT status STREQUAL "0")
      vx_give_up("${ARGN}: ${statuses}\n${errors}")
    endif()
  endforeach()
endfunction()

# Every entry under `dir` dated the epoch, readable by all, writable by the owner.
function(vx_normalise dir)
  vx_run(chmod -R u=rwX,go=rX "${dir}")
  vx_run(find "${dir}" -exec touch -h -d @${vx_epoch} {} +)
endfunction()

function(vx_fresh_directory dir)
  file(REMOVE_RECURSE "${dir}")
  file(MAKE_DIRECTORY "${dir}")
endfunction()

# The commit that a source package holds and its time, for a build of the
# unpacked tree, which has no git (packaging/package_epoch.cmake reads it).
# Packed again from such a tree, the package keeps the record it came with.
function(vx_record_commit tree)
  find_program(vx_git git)
  if(NOT vx_git OR NOT EXISTS "${CPACK_VX_SOURCE_DIR}/.git")
    return()
  endif()
  execute_process(COMMAND "${vx_git}" -C "${CPACK_VX_SOURCE_DIR}" rev-parse HEAD
    OUTPUT_VARIABLE commit OUTPUT_STRIP_TRAILING_WHITESPACE RESULT_VARIABLE status ERROR_VARIABLE errors)
  if(NOT status STREQUAL "0")
    vx_give_up("git rev-parse HEAD: ${status}\n${errors}")
  endif()
  file(WRITE "${tree}/packaging/source_commit.cmake"
    "# The commit this source package was made from, and the time packages record.\n"
    "set(VX_SOURCE_COMMIT ${commit})\n"
    "set(VX_SOURCE_EPOCH ${vx_epoch})\n")
endfunction()

function(vx_remake_tgz package work)
  vx_run(tar -xzf "${package}" -C "${work}" --no-same-owner)
  if("${package}" MATCHES "-source\\.tar\\.gz$")
    file(GLOB tree "${work}/*")
    vx_record_commit("${tree}")
  endif()
  vx_normalise("${work}")
  file(GLOB top RELATIVE "${work}" "${work}/*")
  vx_run_piped("${package}"
    COMMAND tar -C "${work}" --sort=name --format=gnu --owner=0 --group=0 --numeric-owner --mtime=@${vx_epoch} -cf - ${top}
    COMMAND gzip -9n)
endfunction()

function(vx_remake_zip package work)
  vx_run(unzip -q "${package}" -d "${work}")
  vx_normalise("${work}")
  file(REMOVE "${package}")
  file(GLOB_RECURSE entries RELATIVE "${work}" "${work}/*")
  list(SORT entries)
  string(REPLACE ";" "\n" list_text "${entries}")
  file(WRITE "${work}.list" "${list_text}\n")
  # -X: no owner or extra time fields; TZ: the DOS times of zip are local.
  vx_run_piped("${work}.zip-output" COMMAND ${CMAKE_COMMAND} -E env TZ=UTC zip -X -D -9 -q "${package}" -@
    WORKING_DIRECTORY "${work}" INPUT_FILE "${work}.list")
endfunction()

function(vx_remake_deb package work)
  vx_run(dpkg-deb -R "${package}" "${work}/root")
  # Written from the linker's maps of the programs: empty for a dynamic link.
  file(STRINGS "${CPACK_VX_STATIC_BUILT_USING}" built_using)
  if(built_using)
    file(READ "${work}/root/DEBIAN/control" control)
    string(REPLACE "\nDescription:" "\nStatic-Built-Using: ${built_using}\nDescription:" control "${control}")
    file(WRITE "${work}/root/DEBIAN/control" "${control}")
  endif()
  vx_normalise("${work}/root")
  file(REMOVE "${package}")
  vx_run(dpkg-deb --root-owner-group -Zgzip -z9 --build "${work}/root" "${package}")
endfunction()

foreach(package IN LISTS CPACK_PACKAGE_FILES)
  get_filename_component(name "${package}" NAME)
  set(vx_package "${package}")
  set(vx_package_name "${name}")
  # A checksum of an earlier package never stays beside this one.
  file(REMOVE "${CPACK_PACKAGE_DIRECTORY}/${name}.sha256")
  set(work "${CPACK_TOPLEVEL_DIRECTORY}/remade")
  vx_fresh_directory("${work}")
  if(name MATCHES "\\.deb$")
    vx_remake_deb("${package}" "${work}")
  elseif(name MATCHES "\\.tar\\.gz$")
    vx_remake_tgz("${package}" "${work}")
  elseif(name MATCHES "\\.zip$")
    vx_remake_zip("${package}" "${work}")
  else()
    vx_give_up("no reproducible form for ${name}")
  endif()
  file(REMOVE_RECURSE "${work}")
endforeach()
