/*
 * Turns what the file holds for a key into the value the dialer works with, using the key's table
 * entry for default, buffer size and use. The overloads that take names look up the entry and pass
 * it on; a null entry is allowed. Numbers take two steps: ReadKeyInt gives signed 16 bits, then
 * KeyUsedValue interprets them.
 */
#include "tools/common/key_value.h"

#include <algorithm>

#include "platform/common/profile_lines.h"

std::string KeyDefaultText(const SessionKey* entry) {
    if (!entry) return {};
    if (entry->use != KeyUse::Text) return std::to_string(entry->intDefault);
    return entry->textDefault ? entry->textDefault : "";
}

std::string ReadKeyText(const SessionKey* entry, std::optional<std::string_view> held) {
    std::string value = held ? std::string(*held) : KeyDefaultText(entry);
    if (entry && entry->use == KeyUse::Text)
        value.resize(std::min(value.size(), static_cast<size_t>(entry->size - 1)));
    return value;
}

std::string ReadKeyText(std::string_view section, std::string_view key,
                        std::optional<std::string_view> held) {
    return ReadKeyText(FindSessionKey(section, key), held);
}

int16_t ReadKeyInt(const SessionKey* entry, std::optional<std::string_view> held) {
    const int16_t def = entry && entry->use != KeyUse::Text ? entry->intDefault : 0;
    // The cast does the wrapping: 40000 becomes -25536, which KeyUsedValue turns back into 40000
    // for an Unsigned key.
    return static_cast<int16_t>(held ? common::ProfileIntValue(*held, def) : def);
}

int16_t ReadKeyInt(std::string_view section, std::string_view key,
                   std::optional<std::string_view> held) {
    return ReadKeyInt(FindSessionKey(section, key), held);
}

int KeyUsedValue(KeyUse use, int16_t read) {
    switch (use) {
    case KeyUse::Unsigned: return static_cast<uint16_t>(read);
    case KeyUse::Low8: return read & 0xFF;
    case KeyUse::Bit0: return read & 1;
    case KeyUse::Signed:
    case KeyUse::Text: break;
    }
    return read;
}
