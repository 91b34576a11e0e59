// The stop signals, every signal whose default action ends the process
// (SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGPIPE, SIGUSR1 ... on POSIX; the list
// is in stop_signals.cpp), end a run with status 128 + the signal's number,
// leaving no file of the run behind and every earlier file as it was.
// While the run has temporary files, the handler only notes the signal: the
// run checks for it between frames and before putting its files in place,
// and removes its temporaries itself. With none (standard output, a device, a
// FIFO), the handler ends the process at once, so a write that blocks does not
// hold up the exit.
#pragma once

namespace capture {

// Catches the stop signals, but those ignored from the start; ignores
// SIGXFSZ, so that a write past the file-size limit fails with EFBIG.
void catch_stop_signals();

// The stop signal received, or 0.
int stop_signal();

// Whether a stop signal is held back and waiting (Windows holds none back).
bool stop_signal_pending();

// Whether the run has (or is about to make) temporary files to remove.
void set_temporaries_exist(bool exist);

// Holds stop signals back while files are put in place, then lets them in.
void hold_stop_signals();
void release_stop_signals();

} // namespace capture
