#include "platform/desktop/display_probe.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <QString>
#include <QtGlobal>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "platform/common/trace_log.h"

namespace desktop {
namespace {

constexpr char NO_DISPLAY[] =
    "velmora-dialer: cannot open a display (DISPLAY/WAYLAND_DISPLAY unset or unreachable)\n";

std::string Environment(const char* name) {
    const char* value = std::getenv(name);
    return value != nullptr ? value : "";
}

// A stream socket at path (with a leading '\0': in the abstract namespace) accepts.
bool SocketAnswers(const std::string& path) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    if (path.empty() || path.size() >= sizeof address.sun_path) return false;
    std::memcpy(address.sun_path, path.data(), path.size());
    const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return false;
    const auto length = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + path.size());
    const bool answers = connect(fd, reinterpret_cast<const sockaddr*>(&address), length) == 0;
    close(fd);
    return answers;
}

// The X server of display number on this machine over TCP, where the X library goes when
// the local socket fails.
bool LocalTcpAnswers(const std::string& number) {
    const long port = 6000 + std::strtol(number.c_str(), nullptr, 10);
    if (number.size() > 4 || port > 65535) return false;
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return false;
    const bool answers =
        connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
    close(fd);
    return answers;
}

// DISPLAY is [host]:number[.screen]. Only a server on this machine (no host, or "unix")
// is tried; for any other form the answer is left to Qt.
bool XDisplayAnswers() {
    const std::string display = Environment("DISPLAY");
    if (display.empty()) return false;
    const size_t colon = display.rfind(':');
    if (colon == std::string::npos) return true;
    const std::string host = display.substr(0, colon);
    if (!host.empty() && host != "unix") return true;
    const std::string rest = display.substr(colon + 1);
    const std::string number = rest.substr(0, rest.find('.'));
    if (number.empty() || number.find_first_not_of("0123456789") != std::string::npos) return true;
    const std::string socketPath = "/tmp/.X11-unix/X" + number;
    return SocketAnswers(std::string(1, '\0') + socketPath) || SocketAnswers(socketPath) ||
           (host.empty() && LocalTcpAnswers(number));
}

bool WaylandDisplayAnswers() {
    if (!Environment("WAYLAND_SOCKET").empty()) return true;
    const std::string display = Environment("WAYLAND_DISPLAY");
    if (display.empty()) return false;
    if (display.front() == '/') return SocketAnswers(display);
    const std::string runtime = Environment("XDG_RUNTIME_DIR");
    return !runtime.empty() && SocketAnswers(runtime + "/" + display);
}

// The display Qt will open: each entry of QT_QPA_PLATFORM ("xcb;wayland", options after
// a colon) in turn, X and then Wayland when it is unset.
bool DisplayReachable() {
    const std::string platforms = Environment("QT_QPA_PLATFORM");
    if (platforms.empty()) return XDisplayAnswers() || WaylandDisplayAnswers();
    size_t start = 0;
    while (start <= platforms.size()) {
        const size_t end = std::min(platforms.find(';', start), platforms.size());
        const std::string entry = platforms.substr(start, end - start);
        const std::string name = entry.substr(0, entry.find(':'));
        if (name == "xcb") {
            if (XDisplayAnswers()) return true;
        } else if (name.rfind("wayland", 0) == 0) {
            if (WaylandDisplayAnswers()) return true;
        } else if (!name.empty()) {
            return true;
        }
        start = end + 1;
    }
    return false;
}

// The program ends without its exit handlers, one of which would end the trace, so the
// trace is ended here.
[[noreturn]] void ExitWithoutDisplay() {
    std::fputs(NO_DISPLAY, stderr);
    common::CloseTrace();
    std::_Exit(1);
}

// A message of Qt's while the display is being opened, to be passed on once it is open.
struct HeldMessage {
    QtMsgType type;
    const char* file;
    int line;
    const char* function;
    const char* category;
    QString text;
};

QtMessageHandler g_qtHandler = nullptr;
std::vector<HeldMessage>* g_held = nullptr;

void WhileOpening(QtMsgType type, const QMessageLogContext& context, const QString& text) {
    if (type == QtFatalMsg) ExitWithoutDisplay();
    g_held->push_back({type, context.file, context.line, context.function, context.category, text});
}

}   // namespace

void ExitUnlessDisplayAnswers() {
    if (!DisplayReachable()) ExitWithoutDisplay();
    g_held = new std::vector<HeldMessage>;
    g_qtHandler = qInstallMessageHandler(WhileOpening);
}

void DisplayOpened() {
    if (g_held == nullptr) return;
    qInstallMessageHandler(g_qtHandler);
    for (const HeldMessage& m : *g_held) {
        const QMessageLogContext context(m.file, m.line, m.function, m.category);
        if (g_qtHandler != nullptr) {
            g_qtHandler(m.type, context, m.text);
        } else {
            std::fprintf(stderr, "%s\n", qPrintable(qFormatLogMessage(m.type, context, m.text)));
        }
    }
    delete g_held;
    g_held = nullptr;
}

}   // namespace desktop
