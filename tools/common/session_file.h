// How the tools read a session file: through the profile code's own reader (under the
// shared lock every reader takes), never more than LARGEST_SESSION_FILE bytes of it.
// The dialer's session files hold a few kilobytes; a file larger than the bound (a sparse
// file of gigabytes, a log saved as .ini) is refused before a byte of it is read, so that
// no tool runs out of memory on it or makes its window wait while it is read. The
// checker, the editor and the directory all take this one bound.
//
//   ReadSessionFile(path, text)   the bounded read (and which file it read)
//   ReadFailure(path, result)     why a read failed, in words for the user, naming what
//                                 stands under the name when it is no file
//   FileKindName(path)            "a named pipe (FIFO)", "a folder", ...; empty for a file
#pragma once

#include <cstddef>
#include <string>

#include "platform/common/profile_file.h"

inline constexpr size_t LARGEST_SESSION_FILE = size_t{1} << 20;

// With id, also which file was read (for a save that must find the same file).
common::ReadResult ReadSessionFile(const char* path, std::string& text,
                                   common::FileId* id = nullptr);

// After a failed ReadSessionFile, with errno as it left it: "it does not exist", "it is
// larger than 1 MiB, more than any session file holds", "it is a named pipe (FIFO), not a
// file", "Permission denied".
std::string ReadFailure(const char* path, common::ReadResult result);

// What stands under the name when it is not a regular file (symlinks followed); empty for
// a regular file or a name that leads nowhere.
std::string FileKindName(const char* path);
