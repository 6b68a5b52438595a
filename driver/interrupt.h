// Interrupts (SIGINT, SIGTERM) during the attempts: the first asks the run
// to stop starting attempts and finish with those completed. Another one
// within a second of the first is the same request (tools such as timeout
// send their signal twice, to the process and to its group); one later than
// that ends the program at once and says on standard error that the results
// file `results_name` is incomplete.
#pragma once

#include <string>

// Installs the handlers, also for a signal that was ignored at start (as it
// is for a background job of a script).
void catch_interrupts(const std::string &results_name);
// The signal that asked the run to stop, or 0.
int interrupt_signal();
// Whether a line on standard error is left open (the progress line), so
// that a message written from the signal handler starts on a line of its own.
void note_open_error_line(bool open);

// Lets writes beyond the file size limit fail with an error (reported as
// "Could not write") instead of ending the program.
void report_full_files();
