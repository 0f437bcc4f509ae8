# cmake -DOUTPUT=file -DINPUTS="a;b" -P crlf_text.cmake: writes the inputs one
# after the other, a blank line between them, every line ended by CR LF.
set(text "")
foreach(input IN LISTS INPUTS)
  file(READ "${input}" part)
  if(NOT text STREQUAL "")
    string(APPEND text "\n")
  endif()
  string(APPEND text "${part}")
endforeach()
string(REPLACE "\r\n" "\n" text "${text}")
string(REPLACE "\n" "\r\n" text "${text}")
file(WRITE "${OUTPUT}" "${text}")
