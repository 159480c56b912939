// The call in view: each running dialer offers its call on the user's session bus, so
// that the dialing directory, the notification's actions and a user's script
// (`gdbus call ...`) can follow it and give it its two commands. The program says what
// the call does as it does it; the platform offers that and keeps nothing of its own.
//
// On the bus: the well-known name org.velmora.dialer.p<PID> (one per running dialer, so
// that several run side by side, as MPRIS players do), the object /org/velmora/dialer
// and the interface org.velmora.dialer.Call, with its properties (Host, Number, Session,
// Pid, State, Step, RetriesLeft, CallSeconds, LastWords, ProgramFailures), a
// PropertiesChanged signal at each change, and the methods Show and Quit. velmora-dialer(1)
// describes them. Show brings the window given to OfferCall back, restored from
// minimised and raised; Quit gives the window the command quitCommand through its dialog
// procedure, as its button does, and is refused (the error org.velmora.dialer.Error.Busy)
// while the window is disabled, as its button is then. Only a caller of the same user
// gets a command. Nothing of the session's secrets is offered.
//
// The hand-over's notification (TellCallStands) carries the actions Show and Hang up
// where the notification service offers actions; they go through the same two commands.
//
// Without a session bus (none in DBUS_SESSION_BUS_ADDRESS or at $XDG_RUNTIME_DIR/bus;
// none is started) nothing is offered and nothing waits; the calls return at once.
//
//   desktop    QtDBus, the connection made off the window's thread
//              (platform/desktop/call_bus.cpp)
//   simulated  a record of each change (platform/sim/call_bus.cpp)
#pragma once

#include "platform/types.h"

// What the call does, offered as the State property's word ("dialling").
enum CallPhase : int16_t {
    CALL_WAKING,           // waking the modem
    CALL_INITIALISING,     // its initialisation
    CALL_DIALLING,         // dialling (Number, RetriesLeft)
    CALL_CONNECTED,        // the connect text has come
    CALL_LOGGING_IN,       // the login script (Step, from 1)
    CALL_PROGRAMS,         // the line handed over to the programs (CallSeconds ticking)
    CALL_HANGING_UP,       // the hang-up after Quit
    CALL_HANG_UP_FAILED,   // the port could not be had for the hang-up, or the line went
    CALL_ENDED,            // the window has closed; the name goes with the process
    CALL_PHASES
};
// The State property's words, by phase.
const char* CallPhaseWord(int16_t phase);

// The status window has opened: it is offered from now on, with the session file's path.
void OfferCall(HWND window, UINT quitCommand, const char* sessionPath);
// The host's name and the number that is dialled.
void OfferCallHost(const char* name, const char* number);
// The phase, with the login step (from 1; 0 outside the script) and the retries left
// (negative: none apply).
void OfferCallPhase(int16_t phase, int16_t step, int16_t retriesLeft);
void OfferCallSeconds(int32_t seconds);
// What the host sent last before the hand-over, with any secret the user typed blanked.
void OfferLastWords(const char* text);
// A program of the hand-over that failed at once ("Program1: exited with status 127").
void OfferProgramFailure(const char* text);
// The hand-over's notification, the actions Show and Hang up with it where offered.
void TellCallStands(const char* body);
// The end of the run: waits at most ms for the changes offered so far to leave.
void FinishCallOffer(int ms);
