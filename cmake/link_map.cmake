# What each shipped program is linked from: the linker's map of it
# (link-maps/<program>.map), written at every link. The packages' notices
# and Debian's Static-Built-Using are made from the maps, so that they name
# the libraries actually linked and nothing else.
#   vx_link_map(<target>)
#   vx_runtime_notices(<name> OUTPUT_DIR <dir> PROGRAMS <targets...>
#                      [COPYRIGHT_TEMPLATE <Debian copyright with @VX_LINK_KIND@, @VX_LINKED@>])
# A package of another build (another C library, another target) calls
# vx_runtime_notices with its own programs; cmake/runtime_notices.cmake
# writes in OUTPUT_DIR:
#   linked.txt               one line per library or object linked in:
#                            file, members, family, Debian package and source
#   THIRD-PARTY-NOTICES.txt  the notices of the families linked, in
#                            packaging/notices/<family>.txt, with that list
#   static-built-using.txt   "source (= version), ..." of what is linked in
#   copyright                the Debian copyright file, from the template
set(vx_link_maps ${PROJECT_BINARY_DIR}/link-maps)
file(MAKE_DIRECTORY ${vx_link_maps})

function(vx_link_map target)
  target_link_options(${target} PRIVATE "-Wl,-Map=${vx_link_maps}/${target}.map")
  set_property(TARGET ${target} APPEND PROPERTY ADDITIONAL_CLEAN_FILES ${vx_link_maps}/${target}.map)
endfunction()

function(vx_runtime_notices name)
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "OUTPUT_DIR;COPYRIGHT_TEMPLATE" "PROGRAMS")
  set(maps "")
  set(files "")
  foreach(program IN LISTS arg_PROGRAMS)
    list(APPEND maps ${vx_link_maps}/${program}.map)
    list(APPEND files $<TARGET_FILE:${program}>)
  endforeach()
  list(JOIN maps "|" maps_argument)
  list(JOIN files "|" files_argument)
  set(outputs ${arg_OUTPUT_DIR}/linked.txt ${arg_OUTPUT_DIR}/THIRD-PARTY-NOTICES.txt
    ${arg_OUTPUT_DIR}/static-built-using.txt)
  if(arg_COPYRIGHT_TEMPLATE)
    list(APPEND outputs ${arg_OUTPUT_DIR}/copyright)
  endif()
  file(GLOB notice_texts CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/packaging/notices/*.txt)
  add_custom_command(OUTPUT ${outputs}
    COMMAND ${CMAKE_COMMAND} "-DMAPS=${maps_argument}" "-DPROGRAMS=${files_argument}" -DOBJDUMP=${CMAKE_OBJDUMP}
      -DOUTPUT_DIR=${arg_OUTPUT_DIR}
      -DNOTICES=${PROJECT_SOURCE_DIR}/packaging/notices -DBINARY_DIR=${PROJECT_BINARY_DIR}
      -DCOPYRIGHT_TEMPLATE=${arg_COPYRIGHT_TEMPLATE} -P ${PROJECT_SOURCE_DIR}/cmake/runtime_notices.cmake
    DEPENDS ${arg_PROGRAMS} ${notice_texts} ${arg_COPYRIGHT_TEMPLATE} ${PROJECT_SOURCE_DIR}/cmake/runtime_notices.cmake
    COMMENT "Notices of the run-time libraries linked into ${name}"
    VERBATIM)
  add_custom_target(${name}_notices ALL DEPENDS ${outputs})
endfunction()
