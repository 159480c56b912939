// The states that talk to the modem itself: wake it, initialise it, dial with redials,
// and hang up.
#include <climits>
#include <cstring>

#include "platform/call_bus.h"
#include "platform/comm.h"
#include "platform/reason.h"
#include "platform/standing_call.h"
#include "platform/windows.h"
#include "sequencer/core.h"
#include "sequencer/modem.h"
#include "sequencer/waits.h"
#include "serial/line.h"
#include "serial/port.h"
#include "session/session.h"
#include "stats/stats.h"
#include "ui/status_window.h"

ModemState Modem;

static_assert(DIAL_SLOTS <= RESPONSE_SLOTS, "the dial state's texts need a slot each");

static void Status(const char* text) { SetDlgItemText(App.MainWindow, IDC_STATUS, text); }

// What the call does, on the bus; the retries are the dial state's, "N/A" elsewhere.
static void Offer(int16_t phase) { OfferCallPhase(phase, 0, Sequencer.RetriesLeft); }

// The window goes when the redials run out; standard error keeps why, and the run has
// failed.
static void ReportGivingUp(const char* failure) {
    char text[60];
    wsprintf(text, sizeof text,
             Modem.Dials == 1 ? "gave up after %i dial: %s" : "gave up after %i dials: %s",
             static_cast<int16_t>(Modem.Dials), failure);
    ReportNote(text);
    MarkRunFailed();
}

int16_t CallConnected() { return Modem.Connected; }

// A call that an earlier run or another program left up: with carrier on before the
// first wake the modem is still online, and "ATZ" would go to the host as data. DTR low
// ends it (a modem set to AT&D2, the usual), held for one tick as the final close holds
// it; a modem that shows carrier always (AT&C0) costs that tick and no more, a port
// without modem lines nothing. With fDtrDisable the set-up has dropped DTR already.
// 1 while the tick is the drop's.
static int16_t EndCallFoundStanding() {
    const int16_t id = static_cast<int16_t>(Port.PortId);
    if (Modem.FoundCall == FOUND_NOT_LOOKED) {
        Modem.FoundCall = FOUND_NONE;
        const int16_t lines = GetCommModemStatus(id);
        if (lines >= 0 && !(lines & MS_RLSD_ON)) Modem.CarrierShowsCall = 1;
        if (lines < 0 || !(lines & MS_RLSD_ON) || PortDtrDisabled()) return 0;
        EscapeCommFunction(id, CLRDTR);
        Modem.FoundCall = FOUND_DTR_DROPPED;
        SetTimeout(0);
        return 1;
    }
    if (Modem.FoundCall == FOUND_DTR_DROPPED) {
        Modem.FoundCall = FOUND_NONE;
        EscapeCommFunction(id, SETDTR);
        // Carrier still on: the modem holds it on (AT&C0), or ignores DTR; nothing to say.
        const int16_t lines = GetCommModemStatus(id);
        if (lines < 0 || (lines & MS_RLSD_ON)) return 0;
        Modem.CarrierShowsCall = 1;
        char label[PORT_LABEL_SIZE];
        GetPortLabel(label, sizeof label);
        char text[PORT_LABEL_SIZE + 200];
        wsprintf(text, sizeof text,
                 "carrier (DCD) was on at the start: the modem on %s was still in a call that an "
                 "earlier run or another program left up; it was ended by dropping DTR",
                 label);
        ReportNote(text);
    }
    return 0;
}

void DetectModem(int16_t event) {
    if (event == EV_EXPIRED) {
        SetRetries(-1);
        Status("Detecting modem...");
        Offer(CALL_WAKING);
        if (EndCallFoundStanding()) return;
        CountWakeTry();
        SendLine("ATZ");
        SetTimeout(2);
    } else if (event == EV_INPUT) {
        // The answer stays queued: it is the first input the initialise state examines.
        SetTimeout(0);
        Sequencer.CallState++;
    }
}

void InitModem(int16_t event) {
    if (event == EV_EXPIRED) {
        SetRetries(-1);
        Status("Initializing modem...");
        Offer(CALL_INITIALISING);
        char init[20];
        GetSessionString("Modem", "Init", "", init, sizeof init);
        KeepInput(1);
        SendLine(init);
        GetSessionString("Modem", "OK", "", Line.ResponseSlots[SLOT_OK], RESPONSE_TEXT_SIZE);
        NoteIfOkEmpty(Line.ResponseSlots[SLOT_OK]);
        CountInitTry(init, Line.ResponseSlots[SLOT_OK]);
        SetTimeout(2);
    } else if (event == EV_INPUT) {
        if (MatchResponses(INIT_SLOTS) == SlotMatched(SLOT_OK)) {
            KeepInput(0);
            Sequencer.CallState++;
        }
        SetTimeout(0);
    }
}

void DialHost(int16_t event) {
    if (event == EV_EXPIRED) {
        if (Modem.FirstDial) {
            SetRetries(GetSessionInt("Modem", "MaxRetry", 10));
            auto& slot = Line.ResponseSlots;
            GetSessionString("Modem", "Busy", "BUSY", slot[SLOT_BUSY], RESPONSE_TEXT_SIZE);
            GetSessionString("Modem", "No dial tone", "NO DIAL TONE", slot[SLOT_NO_DIAL_TONE],
                             RESPONSE_TEXT_SIZE);
            GetSessionString("Modem", "No carrier", "NO CARRIER", slot[SLOT_NO_CARRIER],
                             RESPONSE_TEXT_SIZE);
            GetSessionString("Modem", "Error", "ERROR", slot[SLOT_ERROR], RESPONSE_TEXT_SIZE);
            GetSessionString("Modem", "Connect", "CONNECT", slot[SLOT_CONNECT], RESPONSE_TEXT_SIZE);
            Modem.FirstDial = 0;
        }
        Status("Dialing...");
        char dial[20];
        GetSessionString("Modem", "Dial", "ATDT", dial, sizeof dial);
        int16_t n = static_cast<int16_t>(std::strlen(dial));
        GetSessionString("Host", "Phone", "", dial + n, static_cast<int16_t>(sizeof dial - n));
        int16_t timeout = GetSessionInt("Modem", "Dial timeout", 60);
        if (timeout < 0) NoteEndlessDial(timeout);
        // Its countdown ran out with no result: this is a redial after a timeout.
        if (Modem.AwaitingResult) NoteDialTimeout(dial + n, timeout, Modem.DialHeld);
        SendLine(dial);
        Modem.DialHeld = LastSendGaveUp();
        Modem.Dials++;
        Modem.AwaitingResult = 1;
        SetTimeout(timeout);
        Offer(CALL_DIALLING);
    } else if (event == EV_INPUT) {
        int16_t r = MatchResponses(DIAL_SLOTS);
        if (r != 0) Modem.AwaitingResult = 0;
        if (r == SlotMatched(SLOT_CONNECT)) {
            Status("Connected!");
            SetTimeout(0);
            Sequencer.CallState++;
            Modem.Connected = 1;
            StartCallClock();
            CallStandsOn(static_cast<int16_t>(Port.PortId));
            KeepHostLines();
            Offer(CALL_CONNECTED);
        } else if (r >= SlotMatched(SLOT_BUSY) && r <= SlotMatched(SLOT_ERROR)) {
            const char* failure = Line.ResponseSlots[MatchedSlot(r)];
            Status(failure);
            SetTimeout(1);
            // The count stays at the 16-bit floor (MaxRetry=-32768): one less would wrap
            // round to 32767 redials.
            if (Sequencer.RetriesLeft > INT16_MIN) Sequencer.RetriesLeft--;
            SetRetries(Sequencer.RetriesLeft);
            Offer(CALL_DIALLING);
            // The Quit command runs at once, inside this tick, and overrides the
            // countdown set above.
            if (Sequencer.RetriesLeft < 0) {
                ReportGivingUp(failure);
                SendMessage(App.MainWindow, WM_COMMAND, IDC_QUIT, 0);
            }
        }
    }
}

// A line that the device says is gone (the far end hung up or closed, a USB adapter was
// unplugged, carrier lost) ends the call as a hang-up that failed: nothing more can be
// sent, and the modem may still be online (an unplugged adapter's is). The tick stops,
// the status shows "Hang up failed!", and the port is let go, so that Quit, or the
// close, opens it again and tries the hang-up once the line is back; why is said on
// standard error and in a box, and the run has failed. The call clock runs on to the
// close, as through every other end of a call: the user is told at once, so the close
// follows. The launch has closed the port, and the hang-up state ends the call itself:
// neither is looked at.
int16_t EndCallOnLostLine() {
    const StateHandler state = StateTable[Sequencer.CallState];
    if (!PortIsOpen() || state == LaunchPrograms || state == HangUp) return 0;
    const int16_t id = static_cast<int16_t>(Port.PortId);
    char why[80];
    if (GetCommLineGone(id, why, sizeof why) == LINE_STANDS) return 0;
    KillTimer(App.MainWindow, TIMER_TICK);
    char label[PORT_LABEL_SIZE];
    GetPortLabel(label, sizeof label);
    ClosePort();
    SetRetries(-1);
    SetTimeout(0);
    Status("Hang up failed!");
    Offer(CALL_HANG_UP_FAILED);
    char text[PORT_LABEL_SIZE + 320];
    if (Modem.Connected) {
        char callTime[21];
        FormatElapsed(Stats.CallTime, callTime);
        wsprintf(text, sizeof text,
                 "The line on %s went away after %s of the call: %s. The modem may still be "
                 "online: Quit tries the hang-up again, and closing the window ends the run",
                 label, callTime, why);
    } else {
        wsprintf(text, sizeof text, "The line on %s went away: %s. Close the window to end the run",
                 label, why);
    }
    ReportReason(text);
    MarkRunFailed();
    MessageBox(nullptr, text, "Trouble", MB_ICONSTOP);
    return 1;
}

void HangUp(int16_t event) {
    if (event != EV_EXPIRED) return;   // waiting input stays unread
    if (Modem.HangupPhase == 0) {
        SetRetries(-1);
        Status("Hanging up...");
        Offer(CALL_HANGING_UP);
        if (!SetupPort()) {
            Status("Hang up failed!");
            Offer(CALL_HANG_UP_FAILED);
            KillTimer(App.MainWindow, TIMER_TICK);
            return;
        }
        if (!Modem.Connected) {
            SendLine("  ");
            SendMessage(App.MainWindow, WM_CLOSE, 0, 0);
            return;
        }
        char escape[80];
        GetSessionString("Modem", "Escape", "+++", escape, sizeof escape);
        SendBlock(escape, static_cast<int16_t>(std::strlen(escape)));
        SetTimeout(3);
        Modem.HangupPhase++;
    } else {
        char hangup[80];
        GetSessionString("Modem", "Hangup", "ATH", hangup, sizeof hangup);
        // What came during the pause (the escape's OK) is no answer to the hang-up.
        while (InputWaiting()) ReadChar();
        SendLine(hangup);
        Modem.HangupSent = PortIsOpen() && !LastSendGaveUp();
        SendMessage(App.MainWindow, WM_CLOSE, 0, 0);
    }
}

int16_t HangupCommandSent() { return Modem.HangupSent && PortIsOpen(); }

// The key read as the modem states read it; `fallback` when it is empty.
static int16_t Answered(const char* key, const char* def, const char* fallback) {
    char text[RESPONSE_TEXT_SIZE];
    GetSessionString("Modem", key, def, text, sizeof text);
    if (text[0] == '\0') wsprintf(text, sizeof text, "%s", fallback);
    return std::strstr(Modem.HangupAnswer, text) != nullptr;
}

int16_t HangupTaken() {
    while (InputWaiting())
        KeepLastByte(Modem.HangupAnswer, sizeof Modem.HangupAnswer, static_cast<char>(ReadChar()));
    return Answered("OK", "", "OK") || Answered("No carrier", "NO CARRIER", "NO CARRIER");
}

int16_t NoteHangupNotTaken() {
    // A modem that holds carrier on always (AT&C0) says nothing by it.
    const int16_t lines = GetCommModemStatus(static_cast<int16_t>(Port.PortId));
    const int16_t carrier = Modem.CarrierShowsCall && lines >= 0 && (lines & MS_RLSD_ON);
    const int16_t taken = HangupTaken();
    if (taken && !carrier) return 0;
    char hangup[80];
    GetSessionString("Modem", "Hangup", "ATH", hangup, sizeof hangup);
    char label[PORT_LABEL_SIZE];
    GetPortLabel(label, sizeof label);
    char text[PORT_LABEL_SIZE + 300];
    wsprintf(text, sizeof text,
             taken ? "the modem on %s may still be online: carrier (DCD) is still on after the "
                     "hang-up command (%s); DTR is dropped, which ends the call on a modem set "
                     "to AT&D2"
                   : "the modem on %s may still be online: it answered the hang-up command (%s) "
                     "with neither OK nor NO CARRIER; DTR is dropped, which ends the call on a "
                     "modem set to AT&D2",
             label, hangup);
    ReportNote(text);
    MarkRunFailed();
    return 1;
}
