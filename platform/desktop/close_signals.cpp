#include "platform/desktop/close_signals.h"

#include <fcntl.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QSocketNotifier>

#include <cerrno>
#include <csignal>

#include "platform/desktop/modal_loop.h"

namespace desktop {
namespace {

int g_signalPipe[2] = {-1, -1};

void OnCloseSignal(int number) {
    const int saved = errno;
    const auto byte = static_cast<unsigned char>(number);
    // A full pipe already holds a close request; nothing is lost by dropping this one.
    if (write(g_signalPipe[1], &byte, 1) < 0) {}
    errno = saved;
}

void DrainSignalPipe() {
    unsigned char bytes[64];
    bool any = false;
    while (read(g_signalPipe[0], bytes, sizeof bytes) > 0) any = true;
    // Signals that came together are one request: the close runs once.
    if (any) RequestClose();
}

}   // namespace

bool CloseOnSignals() {
    if (g_signalPipe[0] >= 0) return true;
    if (qApp == nullptr) return false;
    if (pipe2(g_signalPipe, O_CLOEXEC | O_NONBLOCK) != 0) return false;
    auto* notifier = new QSocketNotifier(g_signalPipe[0], QSocketNotifier::Read, qApp);
    QObject::connect(notifier, &QSocketNotifier::activated, notifier, [] { DrainSignalPipe(); });
    struct sigaction action {};
    action.sa_handler = OnCloseSignal;
    sigemptyset(&action.sa_mask);
    // The serial and file calls of a running handler should not fail with EINTR.
    action.sa_flags = SA_RESTART;
    for (int number : {SIGTERM, SIGINT, SIGHUP}) sigaction(number, &action, nullptr);
    return true;
}

}   // namespace desktop
