// The desktop build's entry point, main(): it makes the command line that the program's
// WinMain expects, the Qt application and the close signals, then calls WinMain. The
// simulated build has no main of its own; its tests call WinMain.
#include <QApplication>

#include <optional>
#include <string>
#include <utility>

#include <csignal>
#include <cstdlib>

#include "platform/call_bus.h"
#include "platform/common/reasons_held.h"
#include "platform/common/trace_log.h"
#include "platform/desktop/close_signals.h"
#include "platform/desktop/command_line.h"
#include "platform/desktop/display_probe.h"
#include "platform/desktop/session_chooser.h"
#include "platform/notify.h"
#include "platform/trace_events.h"
#include "platform/windows.h"

namespace {

// A notification service answers in milliseconds; one that the bus must start first
// may take longer, and the user is not kept waiting for it.
constexpr int NOTIFY_END_WAIT_MS = 2000;

// The whole text after the program's name is the session file's path, so a path with
// spaces survives even when the caller did not quote it.
std::string CommandLine(int argc, char** argv) {
    std::string line;
    for (int i = 1; i < argc; ++i) {
        if (i > 1) line += ' ';
        line += argv[i];
    }
    return line;
}

}   // namespace

int main(int argc, char** argv) {
    // A standard error or a trace that is a pipe whose reader has gone (a launcher, "| head")
    // must not end the program before its message box shows: a write there fails and is
    // dropped. A file-size limit (ulimit -f) must not kill it in the middle of a call,
    // which would leave the line up and the call unsaved: the write fails with EFBIG and
    // is reported as a full disk is. The programs of [Execute] start with every signal at
    // its default.
    std::signal(SIGPIPE, SIG_IGN);
    std::signal(SIGXFSZ, SIG_IGN);
    common::NotifyThrough(NotifyUser);
    const std::string commandLine = CommandLine(argc, argv);
    common::OpenTrace(std::getenv("VELMORA_TRACE"), AppTracedFields);
    common::Trace(TRACE_START, common::EscapeBytes(commandLine));

    // The window keeps its position in the session file, and a Wayland client cannot place
    // its windows; where X is also there (XWayland), take it, and Wayland only if X fails.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") && !qEnvironmentVariableIsEmpty("DISPLAY") &&
        !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY"))
        qputenv("QT_QPA_PLATFORM", "xcb;wayland");
    desktop::StartOrExit(commandLine);

    // Qt sees the program's name only: a session path such as "-style x.ini" is never
    // taken as one of Qt's options. Qt keeps references to both, hence static.
    static char programName[] = "velmora-dialer";
    static char* qtArgv[] = {argc > 0 && argv[0] != nullptr ? argv[0] : programName, nullptr};
    static int qtArgc = 1;
    QApplication application(qtArgc, qtArgv);
    desktop::DisplayOpened();
    QApplication::setQuitOnLastWindowClosed(false);

    // The menu's way in: the user picks the session file, and the dialer runs as if
    // started with it. Cancel ends it, with nothing to save.
    desktop::StartRequest request = desktop::ReadStartRequest(commandLine);
    if (request.choose) {
        std::optional<std::string> chosen = desktop::ChooseSessionFile();
        common::Trace(TRACE_CHOOSER, chosen ? common::EscapeBytes(*chosen) : "cancelled");
        if (!chosen) return 0;
        request.path = std::move(*chosen);
        request.chosen = true;
    }
    // The file manager's way in, and the dialog's: another program's .ini is left as it
    // is unless the user says to dial with it.
    if (request.chosen && !desktop::ConfirmSessionFile(request.path)) {
        common::Trace(TRACE_CHOOSER, "not a session file: left alone");
        return 0;
    }
    desktop::RememberSession(request.path);
    desktop::CloseOnSignals();

    // 1 when the run ended on a failure (platform/reason.h), so that scripts and launchers
    // can tell; WinMain itself always returns 0.
    const int16_t result = WinMain(&AppModule, nullptr, request.path.c_str(), SW_SHOWNORMAL);
    common::NotifyUnshownReason();
    // The window has gone; what the desktop is still to be told may take a moment more.
    FinishCallOffer(NOTIFY_END_WAIT_MS);
    FinishNotifications(NOTIFY_END_WAIT_MS);
    return common::ExitStatus(result);
}
