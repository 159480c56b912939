// How many texts the response matcher waits for at once, and the buffer of each: a text
// of at most 19 characters and its ending zero, as the session file's texts are read
// into it. The key table of the tools gives the expected texts the same size.
#pragma once

#include <cstdint>

constexpr int16_t RESPONSE_SLOTS = 5;
constexpr int16_t RESPONSE_TEXT_SIZE = 20;
