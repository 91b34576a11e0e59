// The one way the programs write files, for every format: a run's output
// appears whole or not at all.
//
// Each file of the run (one, or one a frame for a PNG sequence) is written
// under a temporary name beside its path, ".NAME.partial-XXXXXX" (a new file
// gets the permissions of any new file under the umask, a replacement those
// of the file it replaces), synced to disk and closed. Only when every file is
// written are they put in place, together, and the folder synced. On a
// failure, a stop signal or out of memory the temporaries are removed, and
// every file that was there before stays as it was.
//
// A path that names an existing device or FIFO, or a symbolic link to one, is
// written directly, as cp and dd do: /dev/null stays the device, /dev/stdout
// the link. A symbolic link to a regular file stays a link: the file it points
// to is replaced, in its own folder. "-" is standard output.
#pragma once

#include <cstdio>
#include <string>

namespace capture {

// Opens the file for `path`, the next file of the run. A file of a sequence
// (`sequence`: one of several, one a frame) must be a regular file or new.
// Returns the stream to write, or nullptr with `error` set.
std::FILE* open_output(const std::string& path, bool sequence, std::string& error);

// Whether `path`, or what a symbolic link there leads to, is a device or a
// FIFO: written directly, from start to end, with no going back. Opens
// nothing, so a FIFO without a reader does not hold it up.
bool is_device_or_fifo(const std::string& path);

// Flushes and closes the file opened last; a temporary is synced to disk first.
bool close_output(std::string& error);

// Puts every closed temporary in place: all of them, or on a failure or a stop
// signal none, with the temporaries removed.
bool commit_outputs(std::string& error);

// Removes every temporary file of the run. Allocates nothing, so that it also
// serves when memory has run out.
void discard_outputs();

} // namespace capture
