// How the check run's fuzz target hands the descriptor to the run: as the
// real file in the scratch directory, or as a stream over the input itself
// that is not a regular file, read without look-ahead as a pipe is.
#pragma once

#include <string_view>

namespace fuzz_streams {

// The next opens give a stream over `input` (which must outlive them),
// taken for a file that is not regular.
void serve_as_pipe(std::string_view input);
// The next opens open the named file, as the platform does.
void serve_files();

}  // namespace fuzz_streams
