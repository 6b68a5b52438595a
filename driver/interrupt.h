// Interrupts (SIGINT, SIGTERM) during the attempts: the first asks the run
// to stop starting attempts and finish with those completed; a second ends
// the program at once.
#pragma once

// Installs the handlers, also for a signal that was ignored at start (as it
// is for a background job of a script).
void catch_interrupts();
// The signal that asked the run to stop, or 0.
int interrupt_signal();

// Lets writes beyond the file size limit fail with an error (reported as
// "Could not write") instead of ending the program.
void report_full_files();
