/*
 * Turns the states a dialer reports into the text and outcome of one row. Each change is stored
 * first and then announced, so whoever hears of it can ask for the row's current text. The stored
 * state outlives the dialer's presence, so the last words and failures are still there when the
 * process's outcome is completed. Commands and the dialling test also require the call to be known
 * at that moment.
 */
#include "tools/directory/call_row.h"

#include <QCoreApplication>

namespace {

QString Tr(const char* text) { return QCoreApplication::translate("CallRow", text); }

// The call's time as the status window's title counts it.
QString CallTime(uint seconds) {
    // 3725 seconds give 01:02:05; two digits are a minimum, so 100 hours show as 100:00:00.
    return QStringLiteral("%1:%2:%3")
        .arg(seconds / 3600, 2, 10, QLatin1Char('0'))
        .arg(seconds / 60 % 60, 2, 10, QLatin1Char('0'))
        .arg(seconds % 60, 2, 10, QLatin1Char('0'));
}

// A negative retriesLeft adds no count, while 0 is told as "0 retries left".
QString Dialling(const DialerCall::State& s) {
    QString text = s.number.isEmpty() ? Tr("Dialling") : Tr("Dialling %1").arg(s.number);
    if (s.retriesLeft == 1)
        text += Tr(", 1 retry left");
    else if (s.retriesLeft >= 0)
        text += Tr(", %1 retries left").arg(s.retriesLeft);
    return text;
}

}   // namespace

QString CallText(const DialerCall::State& s) {
    QString text;
    if (s.state == QLatin1String("waking"))
        text = Tr("Waking the modem…");
    else if (s.state == QLatin1String("initialising"))
        text = Tr("Initialising the modem…");
    else if (s.state == QLatin1String("dialling"))
        text = Dialling(s);
    else if (s.state == QLatin1String("connected"))
        text = Tr("Connected");
    else if (s.state == QLatin1String("logging-in"))
        text = s.step > 0 ? Tr("Logging in, step %1").arg(s.step) : Tr("Logging in");
    else if (s.state == QLatin1String("programs"))
        text = Tr("Programs running, call time %1").arg(CallTime(s.callSeconds));
    else if (s.state == QLatin1String("hanging-up"))
        text = Tr("Hanging up…");
    else if (s.state == QLatin1String("hang-up-failed"))
        text = Tr("Hang up failed!");
    // The window has closed; the process's end, with its status, says how it went.
    else if (s.state == QLatin1String("ended"))
        text = Tr("Closing…");
    else
        text = s.state;   // a state of a newer dialer, in its own word
    // Added to every state's text, so failures stay in view whatever the call does next.
    return text + CallTold(s.lastWords, s.programFailures);
}

CallRow::CallRow(DialerCall* call, QObject* parent) : QObject(parent), call_(call) {
    // Without a call nothing is connected: last_ stays empty, and Now gives the plain running
    // outcome.
    if (!call_) return;
    connect(call_, &DialerCall::Changed, this, [this](const DialerCall::State& state) {
        // Stored before Changed is emitted, since a listener that calls Now reads last_.
        last_ = state;
        // What the call ended on: a Quit that then got the port hung up after all.
        if (state.state != QLatin1String("ended"))
            hangUpFailed_ = state.state == QLatin1String("hang-up-failed");
        emit Changed();
    });
    connect(call_, &DialerCall::Refused, this,
            [this](const QString&, const QString& text) { emit Refused(text); });
}

bool CallRow::Followed() const { return call_ && call_->Known(); }

bool CallRow::StillDialling() const {
    static const QStringList DIALLING = {QStringLiteral("waking"), QStringLiteral("initialising"),
                                         QStringLiteral("dialling")};
    // last_ may still say "dialling" after the dialer has left the bus, so the state alone is not
    // enough.
    return Followed() && DIALLING.contains(last_.state);
}

RunOutcome CallRow::Now() const {
    return last_.state.isEmpty() ? RunningOutcome() : RunningOutcome(CallText(last_));
}

// Fills in only what the call told; the state, exit status and reason stay as the caller set them.
RunOutcome CallRow::Ended(RunOutcome outcome) const {
    outcome.lastWords = last_.lastWords;
    outcome.programFailures = last_.programFailures;
    outcome.hangUpFailed = hangUpFailed_;
    return outcome;
}

void CallRow::Show() {
    if (Followed()) call_->Show();
}
