// The longest wait the sequencer can count. Twice the seconds must fit the 16-bit
// countdown; a longer wait from the session file ("Dial timeout") is held to the longest
// countdown there is, and a wait below the shortest negative one stays "no countdown"
// instead of wrapping round into one. The tools that check a session file read the same
// limit.
#pragma once

#include <cstdint>

constexpr int16_t LONGEST_WAIT = 16383;
constexpr int16_t MOST_NEGATIVE_WAIT = -16384;
