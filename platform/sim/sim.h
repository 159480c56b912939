// The simulated build of the outside-world services: virtual time, an in-memory serial
// line, and a record of everything the program shows, sends and starts. A test sets the
// scene (ports and their peers, the day, actions at given moments), runs the whole
// program with RunWinMain, and reads the records afterwards.
//
// Time only moves inside modal loops (DialogBox, MessageBox): the loop jumps to the next
// event — a peer's output falling due, a scheduled action, a timer — and handles it,
// in that order for events of the same millisecond. So a 60-second countdown costs no
// real time, and nested loops (the prompt inside a tick) behave as on the desktop: every
// timer keeps firing, the owner is disabled. When nothing is left to happen, or the time
// limit is passed, every open dialog ends and TimedOut() says so.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/comm.h"
#include "platform/trace_marks.h"
#include "platform/windows.h"

namespace sim {

// ---- time and actions
int64_t Now();
void At(int64_t timeMs, std::function<void()> action);
void SetTimeLimit(int64_t timeMs);   // default: one virtual day
bool TimedOut();

// ---- records
enum class Rec {
    Field,        // id, text
    Title,        // text
    MessageBox,   // text, style in id, caption in detail, the reason shown below in reason
    TimerSet,     // id, period in detail
    TimerKill,    // id
    Moved,        // text "x,y"
    Minimised,
    DialogOpen,   // text: template name
    DialogEnd,    // text: template name
    Sent,         // text: bytes written to the port
    PortOpened,   // text: port name; detail: "input/output" queue sizes
    PortClosed,
    Started,        // text: command line
    Ignored,        // a press on a disabled window, a write to a closed port; text: what
    Stalled,        // a write waited its whole stall for room; id: the port
    ModemControl,   // EscapeCommFunction; id: the port; text: "CLRDTR" or "SETDTR"
    Notified,       // a desktop notification; text: its body, detail: its summary
    CallMark,       // the standing call told to other programs; text: "stands" (id: the
                    // port) or "ended"
    Offered,        // a change of the call offered on the bus; text: property, detail: value
    CallStands,     // the hand-over's notification; text: its body
};
struct Record {
    int64_t time;
    int tick;   // TIMER_TICK messages delivered up to then
    Rec kind;
    int id;
    std::string text;
    std::string detail;
    std::string reason;   // a message box's: what it shows below its text, "" for none
};
const std::vector<Record>& Records();
int TickCount();

// ---- windows
HWND FindDialog(const char* templateName);   // the open dialog made from it, or nullptr
std::string FieldText(HWND dialog, int id);
std::string DisplayedText(HWND dialog, int id);   // as shown: masked edits show the mask
std::string Title(HWND dialog);
// The name SetDlgItemAccessibleName gave the control; "" when none.
std::string AccessibleName(HWND dialog, int id);
RECT WindowRect(HWND window);
bool IsEnabled(HWND dialog);
void PressButton(HWND dialog, int id);   // WM_COMMAND, unless the dialog is disabled
void PressEscape(HWND dialog);           // WM_COMMAND IDCANCEL
void PressEnter(HWND dialog);            // WM_COMMAND IDOK
void TypeText(HWND dialog, int id, const std::string& text);
void RequestClose(HWND dialog);   // the desktop's close request: WM_CLOSE
void SignalClose(HWND dialog);    // a signal's: WM_CLOSE with CLOSE_BY_SIGNAL
void Minimise(HWND dialog);
void Restore(HWND dialog);
void SetDesktop(RECT rect);   // default 0,0,1024,768
// Called after a dialog's WM_INITDIALOG, with the dialog and its template name.
void OnDialogOpen(std::function<void(HWND, const std::string&)> handler);
// A message box is dismissed this long after it opens (default 1000 ms).
void SetMessageBoxDelay(int64_t ms);
bool MessageBoxIsOpen();
// Dismisses the innermost open message box now, as its OK button does; false when none.
bool DismissMessageBox();
// Lets ms of virtual time pass outside any dialog, handling what falls due meanwhile
// (for tests of the services without a whole program).
void RunFor(int64_t ms);
// Sends a message to the dialog's procedure (e.g. the border query).
LRESULT Deliver(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);

// ---- serial line
// The device on the other end of a port: it receives what the program writes and has
// output that falls due at given times.
class Peer {
public:
    virtual ~Peer() = default;
    virtual void Received(int64_t nowMs, std::string_view bytes) = 0;
    virtual std::string TakeOutput(int64_t nowMs) = 0;   // bytes due by nowMs
    virtual int64_t NextEventMs() const = 0;             // INT64_MAX when none
};
// Names match without regard to case and to a trailing colon ("COM1:" is "com1").
void AddPort(const std::string& name, std::shared_ptr<Peer> peer);
void SetPortOpenFails(const std::string& name, bool fails);
// Another program holds the port (its UUCP lock, flock or exclusive open), named `holder`
// ("picocom (pid 42)"); "" lets it go. A held port does not open.
void HoldPort(const std::string& name, const std::string& holder);
// The device path the port's label names, as the desktop's "COM1 (/dev/ttyUSB0)" does;
// by default "simulated".
void SetPortDevice(const std::string& name, const std::string& device);
// Bytes a WriteComm accepts at most; -1: all. With 0 the line is stalled: the first write
// waits its stall (a Stalled record, no time passes), later ones give up at once until
// the line takes bytes again.
void SetWriteAccepts(int16_t most);
// The next `writes` writes take nothing, each a stall as above; then the line takes bytes
// again as SetWriteAccepts says.
void StallWrites(int writes);
bool PortIsOpen(const std::string& name);
DCB LastSettings(const std::string& name);
int OpenCount(const std::string& name);
// Bytes that arrive on an open port's line at once, outside any loop. What does not fit
// into the input queue waits on the line until the program has made room.
void Arrive(const std::string& name, const std::string& bytes);
// The line of an open port ends, for the reason `why` (LINE_...) that GetCommLineGone
// then gives until the close. LINE_HUNG_UP and LINE_FAILED: the device goes away (an
// unplugged adapter, a modem switched off): the port reports CE_IOE once, later writes
// fail, and nothing more arrives. LINE_NO_CARRIER: the modem lost the call's carrier, and
// the device goes on working.
void DropLine(const std::string& name, int16_t why = LINE_HUNG_UP);
// The modem's lines the port reads (GetCommModemStatus): MS_..._ON bits, or -1 for a
// device without modem lines, as every port has until this is called. With
// carrierFollowsDtr a DTR drop (CLRDTR) takes carrier off, as a modem set to AT&C1 and
// AT&D2 ends its call; without, carrier stays as set (AT&C0).
void SetModemStatus(const std::string& name, int16_t lines, bool carrierFollowsDtr = true);
// Everything written to any port, in order.
std::string LineOutput();

// ---- the call on the bus (platform/call_bus.h)
// The value last offered ("dialling"; ProgramFailures one per line); "" before any.
std::string Offer(const std::string& property);
// The bus's commands, as a client gives them: false when refused (no window; Quit while
// the window is disabled).
bool ShowOverBus();
bool QuitOverBus();

// ---- programs and the date
std::vector<std::string> StartedPrograms();
// From now on a command line whose program (its first word) is `program` starts nothing,
// as a program that is not on PATH: WinExec's result says "not found".
void SetProgramMissing(const std::string& program);
// The started programs run until this ends them all (GetRunningPrograms then gives 0).
void EndStartedPrograms();
// The index-th started program (0: the first) has ended at once, as `how` says ("exited
// with status 127"): told as the desktop's watch tells it (WatchStartedPrograms).
void FailStartedProgram(size_t index, const std::string& how);
void SetToday(int16_t day);

// ---- the whole program
void Reset();   // every record, window, timer, port and setting back to the start
// The dialogue trace of the next runs goes to `target` (a file, or "-"; empty: none),
// following `fields`, in virtual time: what the desktop build's VELMORA_TRACE does.
void TraceTo(std::string target, const TracedField* fields);
// WinMain as the desktop's main calls it, with the trace open from start to end.
int16_t RunWinMain(HINSTANCE module, const char* commandLine);
// The status the desktop build's process would end with after the last RunWinMain: 1
// when the run was marked failed (platform/reason.h), else WinMain's result.
int ExitStatus();

}   // namespace sim
