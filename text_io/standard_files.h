// The standard files, the current files and the list of open files.
#pragma once

#include "text_io/text_file.h"

namespace text_io {

file_type standard_input();
file_type standard_output();
file_type standard_error();
file_type& current_input();
file_type& current_output();
file_type& current_error();

// The front of the list of open files, most recently opened first.
file_type open_files();
void chain_file(file_type file);    // puts a file at the front
void unchain_file(file_type file);  // takes a file out wherever it stands

// Sets up standard input, output and error; output and error unbuffered.
void initialize_standard_files();
// The module's start-up, initialize, is declared in text_io/text_io.h.

// Closes every open file from the front. When a close fails, the rest are
// closed all the same and the first failure is raised at the end.
void close_open_files();

}  // namespace text_io
