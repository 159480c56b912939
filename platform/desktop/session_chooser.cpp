/*
 * Settles which session file the dialer starts with and remembers it for the next run. The command
 * line is split first; only the bare option leads to the file dialog, and a path that came through
 * the option is checked by its first bytes before it is accepted. The accepted path goes into a
 * small state file, from which a later run takes the folder its dialog opens in. Trouble with that
 * state file is never reported: the start goes on without it.
 */
#include "platform/desktop/session_chooser.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QAbstractButton>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QMessageBox>
#include <QString>

#include <cerrno>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>

#include "platform/common/session_type.h"
#include "platform/common/write_all.h"

namespace desktop {
namespace {

constexpr std::string_view CHOOSE = "--choose";
constexpr char DIALOG_TITLE[] = "Velmora Dialer: open a session file";
constexpr char FILTERS[] = "Session files (*.ini *.INI);;All files (*)";
constexpr char QUESTION_TITLE[] = "Open as a session file?";

// lstat does not follow links, so a dangling symbolic link of this name counts as existing too.
bool Exists(const std::string& name) {
    struct stat st {};
    return lstat(name.c_str(), &st) == 0;
}

// Empty when neither variable holds an absolute path; there is then no state to read or write.
std::string StateFile() {
    const char* xdg = std::getenv("XDG_STATE_HOME");
    std::string folder;
    if (xdg != nullptr && xdg[0] == '/') {
        folder = xdg;
    } else {
        const char* home = std::getenv("HOME");
        if (home == nullptr || home[0] != '/') return {};
        folder = std::string(home) + "/.local/state";
    }
    return folder + "/velmora/last-session";
}

// Each missing folder of path's parents, private to the user as the state folder should be.
bool MakeParents(const std::string& path) {
    // Starting at 1 skips the root's slash. For /home/u/.local/state/velmora/last-session this
    // tries /home, /home/u and so on down to the velmora folder, but not the last name, which is
    // the file. EEXIST is the normal answer for folders already there.
    for (size_t slash = path.find('/', 1); slash != std::string::npos;
         slash = path.find('/', slash + 1)) {
        const std::string folder = path.substr(0, slash);
        if (mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) return false;
    }
    return true;
}

std::string Absolute(const std::string& path) {
    if (!path.empty() && path.front() == '/') return path;
    std::string cwd(4096, '\0');
    if (getcwd(cwd.data(), cwd.size()) == nullptr) return {};
    // getcwd ends the path with a NUL inside the larger buffer, so the rest is cut off here. In
    // the root the folder already ends in a slash, and x.ini becomes /x.ini rather than //x.ini.
    cwd.resize(cwd.find('\0'));
    return cwd + (cwd.back() == '/' ? "" : "/") + path;
}

std::string ReadState() {
    const std::string file = StateFile();
    if (file.empty()) return {};
    const int fd = open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0) return {};
    std::string text;
    char buffer[4096];
    ssize_t n;
    while ((n = read(fd, buffer, sizeof buffer)) > 0 && text.size() < 65536)
        text.append(buffer, static_cast<size_t>(n));
    close(fd);
    // RememberSession writes the path with one newline after it; taking off just that one lets the
    // result be compared with a bare absolute path.
    if (!text.empty() && text.back() == '\n') text.pop_back();
    return text;
}

// The start of a regular file, as much as the rule looks at; nothing when it is none or
// cannot be read.
std::optional<std::string> ReadStart(const std::string& path) {
    // The file's type is known only after the open, so the open itself must do no harm: without
    // O_NONBLOCK a FIFO with no writer would hang here, and O_NOCTTY keeps a terminal from
    // becoming the controlling one.
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0) return std::nullopt;
    struct stat st {};
    std::string text(common::SESSION_TYPE_EXTENT, '\0');
    size_t got = 0;
    bool ok = fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
    while (ok && got < text.size()) {
        const ssize_t n = read(fd, text.data() + got, text.size() - got);
        if (n < 0 && errno == EINTR) continue;
        // Zero is the end of the file and no failure: a file of 40 bytes yields a text of 40. A
        // read error yields nothing, even after some bytes have arrived.
        if (n <= 0) {
            ok = n == 0;
            break;
        }
        got += static_cast<size_t>(n);
    }
    close(fd);
    if (!ok) return std::nullopt;
    text.resize(got);
    return text;
}

}   // namespace

bool ConfirmSessionFile(const std::string& path) {
    const std::optional<std::string> text = ReadStart(path);
    if (!text || common::IsSessionFileStart(*text)) return true;
    QMessageBox box(QMessageBox::Question, QString::fromUtf8(QUESTION_TITLE),
                    QStringLiteral("%1 does not look like a session file: its start has "
                                   "nothing that only a session file has, such as a [Host] "
                                   "section's Phone with a [Comm] Port or a [Modem] section, "
                                   "or the call statistics the dialer keeps.")
                        .arg(QFile::decodeName(path.c_str())),
                    QMessageBox::Yes | QMessageBox::No);
    // The path is the file's, not markup: "<h1>" in a name stays as it is.
    box.setTextFormat(Qt::PlainText);
    box.setInformativeText(QStringLiteral(
        "Dialling with it opens the serial port and writes the call statistics and the window "
        "position into the file. Dial with it anyway?"));
    box.button(QMessageBox::Yes)->setText(QStringLiteral("&Dial anyway"));
    box.button(QMessageBox::No)->setText(QStringLiteral("&Cancel"));
    // Return and Escape both mean not dialling, so a hasty key press leaves the file as it is.
    box.setDefaultButton(QMessageBox::No);
    box.setEscapeButton(QMessageBox::No);
    return box.exec() == QMessageBox::Yes;
}

StartRequest ReadStartRequest(const std::string& commandLine) {
    const std::string_view line = commandLine;
    if (line.substr(0, CHOOSE.size()) != CHOOSE || Exists(commandLine)) return {false, commandLine};
    if (line.size() == CHOOSE.size()) return {true, {}};
    // A word that merely begins like the option, such as --chooser, is a path. From "--choose my
    // calls.ini" everything after the blank, from position 9 on, is kept whole as my calls.ini.
    if (line[CHOOSE.size()] != ' ') return {false, commandLine};
    return {false, commandLine.substr(CHOOSE.size() + 1), true};
}

std::optional<std::string> ChooseSessionFile() {
    const std::string last = LastSessionFolder();
    // From the menu the working directory is anyone's guess; the home folder is not.
    const QString folder = last.empty() ? QDir::homePath() : QFile::decodeName(last.c_str());
    const QString chosen = QFileDialog::getOpenFileName(nullptr, QString::fromUtf8(DIALOG_TITLE),
                                                        folder, QString::fromUtf8(FILTERS));
    if (chosen.isEmpty()) return std::nullopt;
    return QFile::encodeName(chosen).toStdString();
}

void RememberSession(const std::string& path) {
    struct stat st {};
    if (path.empty() || stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return;
    const std::string absolute = Absolute(path);
    const std::string file = StateFile();
    // Using the same session again writes nothing.
    if (absolute.empty() || file.empty() || absolute == ReadState()) return;
    if (!MakeParents(file)) return;
    // A whole new file in place of the old one, so that a reader never sees half a path.
    const std::string temporary = file + ".new";
    // The temporary lies beside the state file because rename replaces a file in one step only
    // within one file system.
    const int fd =
        open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) return;
    const bool written = common::WriteAll(fd, absolute + "\n");
    // close stands first so that the descriptor is closed even after a failed write, and its
    // result counts because a write error may show only there. On failure the temporary goes and
    // the old state stays.
    if (close(fd) == 0 && written && rename(temporary.c_str(), file.c_str()) == 0) return;
    unlink(temporary.c_str());
}

std::string LastSessionFolder() {
    std::string path = ReadState();
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos) return {};
    // /calls/a.ini gives /calls, and /a.ini gives / instead of an empty name.
    path.resize(slash == 0 ? 1 : slash);
    struct stat st {};
    return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode) ? path : std::string();
}

}   // namespace desktop
