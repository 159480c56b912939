#include "platform/desktop/display_loss.h"

#include <unistd.h>

#include <QCoreApplication>
#include <QGuiApplication>
#include <QString>
#include <QThread>
#include <QtGlobal>

#include <atomic>
#include <cstdio>
#include <cstdlib>

#include "platform/common/trace_log.h"
#include "platform/desktop/modal_loop.h"

namespace desktop {
namespace {

// How long Qt's thread waits for the program's thread to do the close's bookkeeping.
constexpr unsigned BOOKKEEPING_WAIT_S = 5;

QtMessageHandler g_previous = nullptr;
std::atomic<bool> g_reported{false};
std::atomic<bool> g_handedOver{false};

void PassOn(QtMsgType type, const QMessageLogContext& context, const QString& text) {
    if (g_previous != nullptr) {
        g_previous(type, context, text);
    } else {
        std::fprintf(stderr, "%s\n", qPrintable(qFormatLogMessage(type, context, text)));
        std::fflush(stderr);
    }
}

// On the program's thread: the session ends, and the program with it, as Qt would have
// ended it.
[[noreturn]] void EndSessionAndExit() {
    EndSession();
    common::CloseTrace();
    std::fflush(nullptr);
    std::_Exit(1);
}

bool IsWaylandLoss(const QString& text) {
    return QGuiApplication::platformName().startsWith(QLatin1String("wayland")) &&
           text.startsWith(QLatin1String("The Wayland connection"));
}

void OnMessage(QtMsgType type, const QMessageLogContext& context, const QString& text) {
    const bool serious = type == QtWarningMsg || type == QtCriticalMsg || type == QtFatalMsg;
    const bool loss = serious && IsWaylandLoss(text);
    // Both threads may find the connection broken: the user is told once.
    if (!loss || !g_reported.exchange(true)) PassOn(type, context, text);
    if (!loss) return;
    QCoreApplication* application = QCoreApplication::instance();
    if (application == nullptr) return;
    if (QThread::currentThread() == application->thread()) EndSessionAndExit();
    // Qt's own thread: the close belongs to the program's thread, which is woken by a
    // queued call; the process ends there. Only the first report hands over.
    if (!g_handedOver.exchange(true))
        QMetaObject::invokeMethod(
            application, [] { EndSessionAndExit(); }, Qt::QueuedConnection);
    unsigned left = BOOKKEEPING_WAIT_S;
    while (left > 0) left = sleep(left);
}

}   // namespace

void EndSessionOnDisplayLoss() {
    static bool installed = false;
    if (installed) return;
    // After a normal end no dialog is open and the handler does nothing; an exit() while
    // one is open is the toolkit giving up on its display (or some other fatal end), and
    // the session's bookkeeping is due either way.
    installed = std::atexit([] { EndSession(); }) == 0;
    g_previous = qInstallMessageHandler(OnMessage);
}

}   // namespace desktop
