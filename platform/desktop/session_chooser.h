// The session file chooser: the way in from the application menu, where no file is given.
//
// The desktop entry starts "velmora-dialer --choose %f". With a file (the file manager's
// "Open with"), that is "--choose PATH", and PATH is the session file; without one, the
// line is "--choose" alone, and the desktop's own file dialog asks for the session file,
// starting in the folder of the last session used (the home folder before there is one).
// As with "--help", the option counts
// only where the whole command line names no file in the current directory, so a session
// file called "--choose" (or "--choose x.ini") is still opened as the path it is, and a
// path with blanks after the option is taken whole. Any other command line, the empty one
// included, is the session path as it is.
//
// A file opened through --choose (the file manager's way in, or the file dialog's pick)
// that is not a session file beyond doubt, by the one rule of
// platform/common/session_type.h (the rule by which the desktop gives a file the
// session type), is likely another program's .ini: before the dialer touches it (opens
// the port, writes its statistics into it), a question box asks whether to dial with it
// anyway. A file given as a plain path is the user's own choice and is not questioned,
// and neither is one that cannot be read (the dialer's own check says why).
//
// The last session used is the absolute path of the last session file the dialer started
// with, kept in $XDG_STATE_HOME/velmora/last-session (~/.local/state when XDG_STATE_HOME
// is unset, empty or not absolute). A state that cannot be written is left as it was: it
// only saves the user a few clicks.
#pragma once

#include <optional>
#include <string>

namespace desktop {

// What the command line asks for: the chooser (true), or the session path in `path`.
struct StartRequest {
    bool choose = false;
    std::string path;
    bool chosen = false;   // the path came through --choose: the file manager, the dialog
};

// Needs no display: it runs before the application object exists.
StartRequest ReadStartRequest(const std::string& commandLine);

// Shows the file dialog (needs the QApplication); the chosen file's path, or nothing when
// the user cancelled.
std::optional<std::string> ChooseSessionFile();

// True when the file at path is a session file, cannot be read, or the user says to dial
// with it anyway (needs the QApplication).
bool ConfirmSessionFile(const std::string& path);

// Keeps path as the last session used, when it names a file.
void RememberSession(const std::string& path);

// The folder the chooser starts in: that of the last session used, while it exists;
// empty otherwise.
std::string LastSessionFolder();

}   // namespace desktop
