// The value the dialer reads for a key of a session file, from what a read of the file
// gives for it (platform/common/profile_lines.h): nothing when the key is missing, else
// its value with the blanks and one pair of quotes taken off. The key table
// (tools/common/keys.h) says the rest: a text is cut to the buffer the dialer reads it
// into, a missing key reads as the table's default, and a number is taken as
// GetPrivateProfileInt takes it, wrapped to 16 bits. The checker, the editor and the
// directory all read a key's value here, so that none of them decides it anew.
//
// A key the table does not list has no buffer and no default: its text reads whole, or
// empty when it is missing, and its number is 0 unless the file gives one.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "tools/common/keys.h"

// What a missing key reads as: a text key's default, an integer key's in decimal.
std::string KeyDefaultText(const SessionKey* entry);

// A text key's value; for an integer key, the file's text, or its default in decimal.
std::string ReadKeyText(const SessionKey* entry, std::optional<std::string_view> held);
std::string ReadKeyText(std::string_view section, std::string_view key,
                        std::optional<std::string_view> held);

// An integer key's value as the dialer's signed 16-bit reading gives it (the unsigned
// reading is the same bits).
int16_t ReadKeyInt(const SessionKey* entry, std::optional<std::string_view> held);
int16_t ReadKeyInt(std::string_view section, std::string_view key,
                   std::optional<std::string_view> held);

// What the dialer makes of an integer it has read, as the key's use takes it: the 16
// bits unsigned, their low 8 bits (9 of 265 data bits), bit 0 of a flag, or the signed
// value itself.
int KeyUsedValue(KeyUse use, int16_t read);
