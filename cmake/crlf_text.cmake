# cmake -DOUTPUT=file -DINPUTS="a;b" [-DBOM=ON] [-DPLAIN=ON] -P crlf_text.cmake:
# writes the inputs one after the other, a blank line between them, every
# line ended by CR LF, for Windows editors. BOM: the UTF-8 byte order mark
# first, so that Notepad and others read UTF-8 text as such. PLAIN: a page
# that a formatter made for a terminal loses its overstrikes (a character,
# a backspace, a character: bold and underline), leaving plain text.
set(text "")
foreach(input IN LISTS INPUTS)
  file(READ "${input}" part)
  if(NOT text STREQUAL "")
    string(APPEND text "\n")
  endif()
  string(APPEND text "${part}")
endforeach()
if(PLAIN)
  string(ASCII 8 backspace)
  string(REGEX REPLACE "[^\n]${backspace}" "" text "${text}")
endif()
string(REPLACE "\r\n" "\n" text "${text}")
string(REPLACE "\n" "\r\n" text "${text}")
if(BOM)
  string(ASCII 239 187 191 mark)
  set(text "${mark}${text}")
endif()
file(WRITE "${OUTPUT}" "${text}")
