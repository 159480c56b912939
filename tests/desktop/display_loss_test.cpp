// The end of the session when the toolkit ends the program from inside its event loop, as
// Qt's xcb connection does with exit(1) when the X server dies. Each case runs this binary
// again as a child on the offscreen platform, where the child's status window calls exit()
// from inside a message; the child reports the messages its procedure got on its output.
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <QApplication>
#include <QEventLoop>
#include <QTimer>

#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/windows.h"

extern char** environ;

namespace {

constexpr int EXIT_STATUS = 3;

const DialogItem ITEMS[] = {
    {ControlKind::PushButton, 104, "&Quit", 126, 42, 96, 12, WS_CHILD | WS_VISIBLE | WS_TABSTOP},
};
const DialogTemplate STATUS = {
    "#1", WS_POPUP | WS_VISIBLE | WS_CAPTION | DS_SETFONT, "", "Arial", 7, 0, 0, 226, 57, ITEMS, 1};
const DialogTemplate* const DIALOGS[] = {&STATUS};
const ModuleResources MODULE = {DIALOGS, 1, nullptr, 0};

const char* g_mode = "";

void Say(const char* text) {
    if (write(STDOUT_FILENO, text, std::strlen(text)) < 0) std::_Exit(99);
}

BOOL StatusProc(HWND dialog, UINT message, WPARAM wParam, LPARAM) {
    switch (message) {
    case WM_INITDIALOG: SetTimer(dialog, 1, 10, nullptr); return TRUE;
    case WM_TIMER:
        KillTimer(dialog, 1);
        if (std::strcmp(g_mode, "close") == 0)
            SendMessage(dialog, WM_CLOSE, 0, 0);
        else
            std::exit(EXIT_STATUS);
        return TRUE;
    case WM_CLOSE: {
        // A close that waits in a loop of its own, as a hang-up's pause might.
        Say("close;");
        QEventLoop pause;
        QTimer::singleShot(10, [] { std::exit(EXIT_STATUS); });
        pause.exec();
        return TRUE;
    }
    case WM_ENDSESSION:
        Say(wParam ? "end;" : "end false;");
        EndDialog(dialog, 0);
        return TRUE;
    }
    return FALSE;
}

int RunChild(const char* mode) {
    g_mode = mode;
    static char name[] = "display_loss_test";
    static char* qtArgv[] = {name, nullptr};
    static int qtArgc = 1;
    QApplication application(qtArgc, qtArgv);
    DialogBox(&MODULE, "#1", nullptr, StatusProc);
    Say("returned;");
    return 0;
}

struct Outcome {
    int status = -1;
    std::string said;
};

Outcome RunAsChild(const char* mode) {
    Outcome outcome;
    int out[2];
    if (pipe(out) != 0) return outcome;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    std::string arg = std::string("--child=") + mode;
    char self[] = "/proc/self/exe";
    char* argv[] = {self, arg.data(), nullptr};
    pid_t pid = -1;
    const int spawned = posix_spawn(&pid, self, &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    close(out[1]);
    if (spawned == 0) {
        char buffer[256];
        ssize_t n;
        while ((n = read(out[0], buffer, sizeof buffer)) > 0)
            outcome.said.append(buffer, static_cast<size_t>(n));
        int status = 0;
        if (waitpid(pid, &status, 0) == pid && WIFEXITED(status))
            outcome.status = WEXITSTATUS(status);
    }
    close(out[0]);
    return outcome;
}

TEST(DisplayLoss, ExitInsideTheLoopEndsTheSessionOfTheOpenWindowOnce) {
    struct Case {
        const char* mode;
        const char* said;
    };
    const Case cases[] = {
        // Exit from a timer message: the window gets WM_ENDSESSION, and the exit's own
        // status stands; DialogBox never returns.
        {"tick", "end;"},
        // Exit while the window's close waits: that close has begun the bookkeeping,
        // so no second one is started.
        {"close", "close;"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode);
        const Outcome outcome = RunAsChild(c.mode);
        EXPECT_EQ(outcome.status, EXIT_STATUS);
        EXPECT_EQ(outcome.said, c.said);
    }
}

}   // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    if (argc == 2 && std::strncmp(argv[1], "--child=", 8) == 0) return RunChild(argv[1] + 8);
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
