// The response slots of the modem states, by name: which of the matcher's texts each
// state waits for. Initialisation waits for the OK text alone; the dial state loads its
// result texts once, the failure texts first, the connect text last, and tests them all.
// The checker and the key table of the tools name the dial texts by these slots.
#pragma once

#include <cstdint>

enum InitSlot : int16_t { SLOT_OK, INIT_SLOTS };
enum DialSlot : int16_t {
    SLOT_BUSY,
    SLOT_NO_DIAL_TONE,
    SLOT_NO_CARRIER,
    SLOT_ERROR,
    SLOT_CONNECT,
    DIAL_SLOTS
};
