# Fails when PROGRAM holds any part of the C++ exception machinery, by its
# symbols as NM lists them (defined or referenced):
#   cmake -DNM=nm -DPROGRAM=path -P cmake/exception_free_check.cmake
#
# Looked for: what a throw brings from the C++ run-time (the throw, the
# exception objects, catching, the C++ personality routine), the library's
# throwing helpers (std::__throw_*, __gnu_cxx::__throw_*) and the demangler
# that the termination handler uses.
#
# Not looked for: the unwinder itself (_Unwind_*, from libgcc). A static
# glibc program has it without any C++: glibc's stdio is compiled with
# cleanup regions for thread cancellation, whose references to _Unwind_Resume
# and the C personality routine (__gcc_personality_v0) link libgcc's unwinder
# whole, _Unwind_RaiseException included; a minimal C program linked the same
# way holds the same symbols. Nothing in the program calls it.
if(NOT NM OR NOT PROGRAM)
  message(FATAL_ERROR "usage: cmake -DNM=nm -DPROGRAM=path -P exception_free_check.cmake")
endif()

execute_process(COMMAND ${NM} ${PROGRAM} RESULT_VARIABLE status OUTPUT_VARIABLE symbols ERROR_VARIABLE errors)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "${NM} ${PROGRAM} failed: ${errors}")
endif()

# One name a line, as nm writes them: value, type, mangled name.
set(forbidden
  "__cxa_throw" "__cxa_rethrow" "__cxa_allocate_exception" "__cxa_free_exception"
  "__cxa_begin_catch" "__cxa_end_catch" "__gxx_personality_v0" "__gxx_personality_seh0"
  "__cxa_demangle" "__gcclibcxx_demangle_callback"
  "_ZSt[0-9]+__throw_[a-z_]+" "_ZN9__gnu_cxx[0-9]+__throw_[a-z_]+")
set(found "")
foreach(name IN LISTS forbidden)
  string(REGEX MATCHALL "[ \n]_*${name}[^ \n]*\n" hits "${symbols}")
  foreach(hit IN LISTS hits)
    string(STRIP "${hit}" hit)
    list(APPEND found "${hit}")
  endforeach()
endforeach()
if(found)
  list(REMOVE_DUPLICATES found)
  list(JOIN found "\n  " listed)
  message(FATAL_ERROR "${PROGRAM} links C++ exception machinery, which the program must not: a call that "
    "may throw (substr, at, a string or container that allocates ...) pulls it in. Symbols:\n  ${listed}")
endif()
