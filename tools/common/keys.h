// Every key that the program reads from a session file, in one table: its section, its
// name (or, for a numbered family, a pattern such as "Expect%i"), how the value is
// taken, its default and the size of the buffer a text is read into. The program's own
// code names its keys where it reads them; this table is what tools read (the session
// checker, the modem probe's skeleton), and a whole-program test holds the two together:
// it records every read of a few whole calls and fails on one the table does not list.
//
// A numbered key is the word before "%i" followed by the number in signed decimal with
// no leading zeros ("Expect0", "Expect12", "Expect-1"); "Expect012" is never read.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

// How the program uses an integer: the whole 16 bits signed or unsigned, only the low
// 8 bits (a byte field of the port settings), or only bit 0 (a flag).
enum class KeyUse { Text, Signed, Unsigned, Low8, Bit0 };

// The buffer of a text key: a fixed size, or what the 20-byte dial command leaves after
// the dial prefix ("Phone" read for dialling).
enum class KeySize { Fixed, AfterDialPrefix };

struct SessionKey {
    const char* section;
    const char* name;   // a name, or a pattern with one "%i"
    KeyUse use;
    const char* textDefault;   // text keys
    int16_t intDefault;        // integer keys
    int16_t size;              // text keys: the buffer in bytes; 0 for integers
    KeySize sizeRule;
    bool state;   // written by the program itself (statistics, position)
    const char* meaning;
    // The dial state's result texts: the response slot the text is loaded into
    // (sequencer/modem.h); -1 for every other key.
    int16_t dialSlot = -1;
};

extern const SessionKey SessionKeys[];
extern const size_t SessionKeyCount;

// The dial command's buffer, shared by the dial prefix and the phone number.
constexpr int16_t DIAL_BUFFER = 20;

// Whether key (compared without regard to case, as the profile functions do) is the
// table entry's name or one of its numbered family; number receives the number.
bool KeyMatches(const SessionKey& entry, std::string_view key, int* number = nullptr);

// Whether section (without regard to case) is one the program reads.
bool IsSessionSection(std::string_view section);

// The entries of the table for a key of a section, in table order ("Phone" has two);
// null when the table has none. after continues past an earlier result.
const SessionKey* FindSessionKey(std::string_view section, std::string_view key,
                                 const SessionKey* after = nullptr);

// Whether the entry is a numbered family ("Expect%i"), and the word before its number
// ("Expect"); a plain name is its own word.
bool IsPattern(const SessionKey& entry);
std::string_view PatternWord(const SessionKey& entry);
