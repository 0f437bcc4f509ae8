// Stack left to the handler of a stack overflow on Windows.
#pragma once

namespace platform {

// Makes the system report a stack overflow of the calling thread while
// enough stack remains to raise the failure and write the report. Called
// again after an overflow, it gives back the guard page that the overflow
// took.
void keep_stack_room_for_overflow();

}  // namespace platform
