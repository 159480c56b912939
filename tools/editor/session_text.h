// The session file being edited: the text as it was read, and the same text with the
// user's changes applied by the rules of the dialer's own writer, for the checker to
// read as the user types. Saving writes only the keys whose value differs from the file
// as it was opened, through the dialer's profile functions in one batch, so that every
// other byte of the file (comments, order, unknown keys, line ends, the dialer's own
// statistics and window position) stays as it is, and a file saved without a change is
// not written at all.
//
// Save writes into the file only while it is the one opened and nobody has changed
// since a key that the save writes (session_save.h); otherwise it says what stands in the
// way and writes nothing.
//
// A new file has no text to keep: its keys are written in the order of the sections as
// the dialer's examples have them ([Comm], [Modem], [Host], [Login], [Execute]).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tools/editor/session_save.h"

class SessionText {
public:
    using Write = SessionWrite;

    // Reads the file; false, with why in words for the user, when it cannot be read.
    bool Load(const std::string& path, std::string* why);
    // An empty new file.
    void StartNew();

    bool IsNew() const { return new_; }
    // The text with the changes, as a save would leave the file.
    const std::string& Text() const { return text_; }

    // The value a read gives, or nothing when the key is missing.
    std::optional<std::string> Value(std::string_view section, std::string_view key) const;
    // The value, whole (the file's own, which a field edits), or the key table's default
    // when the key is missing; and an integer key as the dialer's 16-bit reading gives it
    // (tools/common/key_value.h).
    std::string Read(std::string_view section, std::string_view key) const;
    int16_t ReadInt(std::string_view section, std::string_view key) const;
    // The names of the keys of a section, as the file spells them, in its order.
    std::vector<std::string> Keys(std::string_view section) const;

    // Sets a key's value; false when the dialer's writer would refuse it (a line end).
    bool Set(std::string_view section, std::string_view key, std::string_view value);
    // Makes a key read as if it were missing: nothing for a missing key, else its
    // default written (an empty value where the default is empty or a number).
    void Clear(std::string_view section, std::string_view key);

    // What a save writes: the keys whose value now differs from the file as opened.
    std::vector<Write> Writes() const;
    bool Changed() const { return !Writes().empty(); }

    // Writes them to path; false, with the writer's reason, when the file cannot be
    // written or another program holds its lock, or with what stands in the way in
    // conflict when the file is no longer the one opened or has been changed in a key
    // the save writes (the changes stay, for another try).
    bool Save(const std::string& path, std::string* why, SaveConflict* conflict);
    // Writes the whole text, with the changes, as the file at path, whatever is there (a
    // file the user chose); it is the file edited from then on.
    bool SaveAs(const std::string& path, std::string* why);

private:
    void Rebuild();
    void Saved(const SessionFile& file);
    std::vector<Write>::iterator Touched(std::string_view section, std::string_view key);

    bool new_ = false;
    std::string original_;
    std::optional<common::FileId> opened_;   // the file read or last written
    std::string text_;
    // Every key set since the file was opened or saved, in the order first set.
    std::vector<Write> touched_;
};
