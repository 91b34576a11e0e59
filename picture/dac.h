// A model of the VGA DAC for backends that have none: a write index, data
// written red, green, blue, the index advancing after every third write, and
// 6-bit components.
#pragma once

#include <cstdint>

namespace platform::dac {

inline constexpr int ENTRIES = 256;
inline constexpr std::uint8_t COMPONENT_MASK = 0x3F;

struct Color {
    std::uint8_t red;
    std::uint8_t green;
    std::uint8_t blue;
};

void write_index(std::uint8_t index);
void write_data(std::uint8_t value);

// Every entry black and the write index back at 0, through the ports as a
// program would write them (so the generation changes too): the state a
// backend starts a run from.
void reset();

// The 6-bit levels of entry `index`.
Color entry(std::uint8_t index);

// Changes whenever an entry is stored, so a backend can rebuild its colour
// table only when the palette has changed.
std::uint32_t generation();

// A 6-bit level as an 8-bit intensity, 63 showing as 255.
constexpr std::uint8_t displayed_level(std::uint8_t level) {
    return static_cast<std::uint8_t>((level << 2) | (level >> 4));
}

// The entry as 8-bit red, green, blue.
Color displayed_entry(std::uint8_t index);

} // namespace platform::dac
