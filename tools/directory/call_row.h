// A running row's call as its dialer offers it on the session bus (DialerCall,
// velmora-dialer(1)): the row's text follows what the dialer says it does, not what the
// process looks like from outside, and the row's Show and Hang up are the dialer's own
// commands. A change comes as the dialer's PropertiesChanged; nothing polls, and the
// call's time ticks because the dialer offers its seconds once a second.
//
// Without a session bus, or before the dialer has taken its name, nothing is followed:
// the row is the process's and its standard error's, as DialerRun reads them.
//
//   CallText(state)        the row's text for a state offered: "Dialling 555-1234, 3
//                          retries left", "Logging in, step 2", "Programs running, call
//                          time 00:01:23"
//   CallRow(call)          follows the dialer's call (none: without a session bus)
//   Followed()             the dialer's call is known: Show and Hang up go to it
//   StillDialling()        the modem has not connected yet (waking, initialising,
//                          dialling): Escape cancels it
//   Now(), Ended(o)        the running row; the process's outcome o with what the call told
//   Show()                 the dialer's Show; a refusal of it or of a Quit comes as Refused
#pragma once

#include <QObject>
#include <QString>

#include "tools/common/dialer_call.h"
#include "tools/directory/run_outcome.h"

QString CallText(const DialerCall::State& state);

class CallRow : public QObject {
    Q_OBJECT
public:
    explicit CallRow(DialerCall* call, QObject* parent = nullptr);

    bool Followed() const;
    bool StillDialling() const;
    RunOutcome Now() const;
    RunOutcome Ended(RunOutcome outcome) const;

    void Show();

signals:
    void Changed();
    // text: the dialer's own words ("the login prompt is open: answer it first").
    void Refused(const QString& text);

private:
    DialerCall* call_;            // none without a session bus
    DialerCall::State last_;      // kept past the dialer's leaving the bus
    bool hangUpFailed_ = false;   // the call's last state before its end was hang-up-failed
};
