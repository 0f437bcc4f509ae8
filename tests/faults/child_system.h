// What the fault program needs from the system it runs on, one file per system.
#pragma once

#include <cstddef>
#include <cstdio>
#include <string_view>

namespace child_system {

// Leaves the process `headroom` bytes of address space above what it uses
// now; ends the process with status 3 where that cannot be done.
void cap_address_space(std::size_t headroom);

// A name that opens for reading as an empty file.
extern const char* const empty_file_name;

// Takes the descriptor away from under an open stream, so that closing the
// stream fails; ends the process with status 3 where that cannot be done.
void close_descriptor_under(std::FILE* stream);

// Overflows the stack by a recursion without end; the portable program's own.
int overflow_the_stack();

// Makes the status query of the descriptors first .. last (fstat) fail with
// an I/O error from now on; ends the process with status 4 where no
// system-call filter can be set.
void fail_status_queries(unsigned first, unsigned last);

// Makes every later opening of a file by name fail (EACCES), as a sandbox
// without /proc would; status 4 where no filter can be set.
void refuse_opening();

// Makes every later mapping of inaccessible private memory fail (ENOMEM),
// as a system short of address space would the alternate signal stack's;
// status 4 where no filter can be set.
void refuse_inaccessible_mappings();

// The faults that only this system can make, named by `mode`, with an
// argument; an unknown name does nothing.
void make_system_fault(std::string_view mode, std::string_view argument);

}  // namespace child_system
