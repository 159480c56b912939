// The State property's words: what a client reads, and what velmora-dialer(1) lists.
#include "platform/call_bus.h"

const char* CallPhaseWord(int16_t phase) {
    static const char* const WORDS[CALL_PHASES] = {
        "waking",   "initialising", "dialling",       "connected", "logging-in",
        "programs", "hanging-up",   "hang-up-failed", "ended",
    };
    return phase >= 0 && phase < CALL_PHASES ? WORDS[phase] : "";
}
