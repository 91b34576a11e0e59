/*
 * Collects component writes into whole colours and stores them in a 256-entry palette shared by
 * all callers. An entry changes only on the third write, so a reader never sees half a colour.
 */
#include "picture/dac.h"

namespace platform::dac {

namespace {

Color palette[ENTRIES];
std::uint8_t write_position;
std::uint8_t pending[3];
int pending_count;
std::uint32_t palette_generation;

} // namespace

void write_index(std::uint8_t index) {
    write_position = index;
    // Drops a colour left unfinished, so the next write is a red again.
    pending_count = 0;
}

void reset() {
    write_index(0);
    // The 768 writes store 256 entries, which wraps the write index back to 0.
    for (int i = 0; i < 3 * ENTRIES; ++i) {
        write_data(0);
    }
}

void write_data(std::uint8_t value) {
    pending[pending_count++] = value & COMPONENT_MASK;
    if (pending_count == 3) {
        palette[write_position] = Color{pending[0], pending[1], pending[2]};
        ++write_position; // wraps from 255 to 0, as the DAC's index does
        pending_count = 0;
        ++palette_generation;
    }
}

Color entry(std::uint8_t index) { return palette[index]; }

std::uint32_t generation() { return palette_generation; }

Color displayed_entry(std::uint8_t index) {
    const Color c = palette[index];
    return Color{displayed_level(c.red), displayed_level(c.green), displayed_level(c.blue)};
}

} // namespace platform::dac
