// The console keyboard, as the effect's driver uses it.
#pragma once

namespace platform {

// True when a keystroke is waiting; never waits.
bool key_waiting();

// Consumes one keystroke, waiting for one if none is there. The value is the
// character, or 0 for a key that gives none.
int read_key();

} // namespace platform
