# The program's rooms, each a static library: check -> text_io -> run ->
# storage -> failures -> platform, with json beneath check and the
# companion's lot. A room sees its own headers and those of the rooms beneath
# it and no others, so that a call against the grain fails to compile, not
# merely to link. Sources name headers from the project's root ("failures/occurrence.h"),
# yet the root is no include directory of a room: each room has a view of its
# own in the build tree, rooms/<room>/, holding one link named after the room
# to its source directory. The view is a PUBLIC include directory, and the
# rooms are linked PUBLIC to the rooms beneath, so a room's view passes on up
# the chain and never down it.
#
# A new room (its sources in <room>/, using the rooms named after BENEATH):
#   vx_add_room(lot BENEATH text_io SOURCES lot/lot.cpp lot/lot_run.cpp)
# sees lot/, text_io/, run/, storage/, failures/ and platform/ headers. A source that joins an
# existing room goes into that room's SOURCES list, or, when it is generated
# in the build tree, by target_sources(<room> PRIVATE <file>).
# tests/rules/against_the_grain.sh plants a call against
# the grain and expects it to fail. Within a room seen, check/ uses text_io
# through its public face, text_io/text_io.h, alone (tests/rules/public_face.sh).

# Makes rooms/<room>/<room> a link to the room's sources and gives `target`
# (the room's library) that view as its PUBLIC include directory.
function(vx_room_view room target)
  set(view ${PROJECT_BINARY_DIR}/rooms/${room})
  file(MAKE_DIRECTORY ${view})
  file(CREATE_LINK ${PROJECT_SOURCE_DIR}/${room} ${view}/${room} SYMBOLIC)
  target_include_directories(${target} PUBLIC ${view})
  # The list of rooms, whose sources the suite checks (tests/rules/owning_headers.sh).
  set_property(GLOBAL APPEND PROPERTY vx_rooms ${room})
endfunction()

# vx_add_room(<room> BENEATH <rooms> SOURCES <files>): the room's library,
# built with the program's options, seeing the rooms beneath it; what
# includes its headers is compiled without exceptions as it is.
function(vx_add_room room)
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "" "BENEATH;SOURCES")
  add_library(${room} STATIC ${arg_SOURCES})
  vx_room_view(${room} ${room})
  target_link_libraries(${room} PUBLIC ${arg_BENEATH} vx_options vx_exception_free PRIVATE vx_program_options)
endfunction()
