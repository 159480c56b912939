// Simulated window services: dialogs as plain records of their controls, run in the
// modal loops of virtual time (scheduler.cpp), and a record of every visible change.
#include <algorithm>
#include <cstring>
#include <memory>

#include "platform/common/reasons_held.h"
#include "platform/common/trace_log.h"
#include "platform/sim/records.h"
#include "platform/sim/scheduler.h"
#include "platform/sim/sim.h"
#include "platform/sim/windows.h"
#include "platform/trace_events.h"
#include "platform/windows.h"

// One struct serves dialogs, controls and the desktop, and `kind` decides which fields mean
// anything. An HWND is the plain address of such an object. A dialog owns its controls through
// `controls`, while `parent` and `owner` only point back.
struct WindowObject {
    enum class Kind { Dialog, Control, Desktop } kind = Kind::Dialog;
    // dialogs
    std::string templateName;
    FARPROC proc = nullptr;
    HWND owner = nullptr;
    std::string title;
    RECT rect{0, 0, 0, 0};
    bool enabled = true;
    bool minimised = false;
    // EndDialog sets `ended` while the procedure may still be running; DialogBox sets `destroyed`
    // once the modal loop has returned. In between, fields can still be read and set, but
    // FindDialog, PressButton and the close requests pass the dialog over.
    bool ended = false;
    bool destroyed = false;
    int16_t result = -1;   // the result when an owner's end takes this dialog with it
    std::vector<std::unique_ptr<WindowObject>> controls;
    // controls
    WindowObject* parent = nullptr;
    int id = -1;
    ControlKind control = ControlKind::Label;
    std::string text;
    char passwordChar = 0;
    std::string accessibleName;   // set by SetDlgItemAccessibleName
};

namespace {

// A message box's state: done when its loop is to end, dismissed when that is because
// its OK was pressed (and not because its owner's loop ended).
struct Box {
    bool done = false;
    bool dismissed = false;
};

// Closed dialogs stay in `windows` until the reset, so a handle kept too long still points to an
// object whose `destroyed` flag Alive can read.
struct SimWindows {
    std::vector<std::unique_ptr<WindowObject>> windows;
    // Open message boxes, innermost last.
    std::vector<std::shared_ptr<Box>> boxes;
    std::function<void(HWND, const std::string&)> onDialogOpen;
    int64_t messageBoxDelay = 1000;
    RECT desktopRect{0, 0, 1024, 768};
    // The desktop's handle is the address of this member. Its own kind makes Alive refuse it, so
    // as an owner it is never disabled and messages to it go nowhere.
    WindowObject desktop = [] {
        WindowObject d;
        d.kind = WindowObject::Kind::Desktop;
        return d;
    }();
};

}   // namespace

namespace {
SimWindows& WindowsState() {
    static SimWindows state;
    return state;
}

// Refuses null, controls, the desktop and dialogs whose DialogBox has finished. A dialog that has
// ended but whose loop has not yet returned still passes.
bool Alive(HWND w) {
    return w != nullptr && w->kind == WindowObject::Kind::Dialog && !w->destroyed;
}

// With duplicate ids the first control in template order wins. Null stands for an unknown id as
// well as for a dialog that is gone.
WindowObject* Control(HWND dialog, int id) {
    if (!Alive(dialog)) return nullptr;
    for (auto& c : dialog->controls)
        if (c->id == id) return c.get();
    return nullptr;
}

// Dialog units to pixels with a fixed 7-point "Arial" cell: 6 x 13 pixels.
constexpr int BASE_X = 6;
constexpr int BASE_Y = 13;

// Multiplies before dividing, because BASE_X / 4 alone would already be cut to 1. Horizontal units
// are quarters of the cell and vertical ones eighths: 10 units give 10 * 6 / 4 = 15 pixels across
// and 10 * 13 / 8 = 16 down, the fraction dropped.
int16_t Px(int du, int base, int div) { return static_cast<int16_t>(du * base / div); }

// Runs the procedure synchronously, so a dialog or box it opens runs its whole loop before this
// returns. A dialog that is gone or has no procedure answers 0.
LRESULT Call(HWND w, UINT message, WPARAM wParam, LPARAM lParam) {
    if (!Alive(w) || w->proc == nullptr) return 0;
    const LRESULT result = w->proc(w, message, wParam, lParam);
    common::NotifyUnshownReason();   // as the desktop's dispatch does
    return result;
}

}   // namespace

namespace sim {

// Searches in order of opening, so of two open dialogs from one template the older is returned.
HWND FindDialog(const char* templateName) {
    for (auto& w : WindowsState().windows)
        if (Alive(w.get()) && !w->ended && w->templateName == templateName) return w.get();
    return nullptr;
}

std::string FieldText(HWND dialog, int id) {
    WindowObject* c = Control(dialog, id);
    return c ? c->text : std::string();
}

// Gives one mask character per byte of the text: "abcd" under '*' reads "****". FieldText returns
// the real text.
std::string DisplayedText(HWND dialog, int id) {
    WindowObject* c = Control(dialog, id);
    if (c == nullptr) return {};
    if (c->passwordChar != 0) return std::string(c->text.size(), c->passwordChar);
    return c->text;
}

std::string AccessibleName(HWND dialog, int id) {
    WindowObject* c = Control(dialog, id);
    return c ? c->accessibleName : std::string();
}

std::string Title(HWND dialog) { return Alive(dialog) ? dialog->title : std::string(); }

// Zeroed first because GetWindowRect leaves its output alone for a control or a closed dialog.
RECT WindowRect(HWND window) {
    RECT r{0, 0, 0, 0};
    GetWindowRect(window, &r);
    return r;
}

bool IsEnabled(HWND dialog) { return Alive(dialog) && dialog->enabled; }

// A dialog is disabled while a dialog or message box it owns is open. A press then leaves an
// Ignored record and does not reach the procedure, as with a real modal window.
void PressButton(HWND dialog, int id) {
    if (!Alive(dialog) || dialog->ended) return;
    if (!dialog->enabled) {
        internal::Note(Rec::Ignored, id, "press on a disabled window");
        return;
    }
    Call(dialog, WM_COMMAND, static_cast<WPARAM>(id), 0);
}

void PressEscape(HWND dialog) { PressButton(dialog, IDCANCEL); }
void PressEnter(HWND dialog) { PressButton(dialog, IDOK); }

// Replaces the whole text instead of appending. It leaves no record and sends the procedure no
// message.
void TypeText(HWND dialog, int id, const std::string& text) {
    if (WindowObject* c = Control(dialog, id)) c->text = text;
}

// Unlike PressButton this does not look at `enabled`, so a close also reaches a dialog that is
// disabled by its own message box.
void RequestClose(HWND dialog) {
    if (Alive(dialog) && !dialog->ended) Call(dialog, WM_CLOSE, 0, 0);
}

void SignalClose(HWND dialog) {
    if (Alive(dialog) && !dialog->ended) Call(dialog, WM_CLOSE, 0, CLOSE_BY_SIGNAL);
}

void Minimise(HWND dialog) { CloseWindow(dialog); }
void Restore(HWND dialog) {
    if (Alive(dialog)) dialog->minimised = false;
}

void SetDesktop(RECT rect) { WindowsState().desktopRect = rect; }
void OnDialogOpen(std::function<void(HWND, const std::string&)> handler) {
    WindowsState().onDialogOpen = std::move(handler);
}
void SetMessageBoxDelay(int64_t ms) { WindowsState().messageBoxDelay = ms; }
// Passes on any message without the `ended` and `enabled` checks of the calls above; only Call's
// own conditions hold.
LRESULT Deliver(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
    return Call(dialog, message, wParam, lParam);
}

// A finished box stays in the list until its loop unwinds, hence the test of `done`.
bool MessageBoxIsOpen() {
    for (const auto& box : WindowsState().boxes)
        if (!box->done) return true;
    return false;
}

// Marks the innermost box that is still open; MessageBox removes it from the list when its loop
// returns. With two boxes open, a second call reaches the outer one even if the inner one has not
// unwound yet.
bool DismissMessageBox() {
    auto& boxes = WindowsState().boxes;
    for (auto it = boxes.rbegin(); it != boxes.rend(); ++it) {
        if ((*it)->done) continue;
        (*it)->done = true;
        (*it)->dismissed = true;
        return true;
    }
    return false;
}

namespace internal {
// Frees every window object and with them all earlier dialog handles, so no DialogBox or
// MessageBox may still be running. The delay, the desktop size and the open handler return to
// their defaults.
void ResetWindows() { WindowsState() = SimWindows{}; }
}   // namespace internal

}   // namespace sim

using sim::Rec;
using sim::internal::Note;

// An unknown template returns -1 before anything is recorded or the owner is disabled.
int16_t DialogBox(HINSTANCE instance, const char* templateName, HWND owner, FARPROC proc) {
    const DialogTemplate* t = FindDialogTemplate(instance, templateName);
    if (t == nullptr) return -1;
    auto& s = WindowsState();
    auto window = std::make_unique<WindowObject>();
    HWND w = window.get();
    w->templateName = templateName;
    w->proc = proc;
    w->owner = owner;
    w->title = t->caption ? t->caption : "";
    int16_t left = Px(t->x, BASE_X, 4);
    int16_t top = Px(t->y, BASE_Y, 8);
    // Position and size are converted separately and then added: x = 10 and cx = 100 give left 15,
    // width 150 and right 165.
    w->rect = RECT{left, top, static_cast<int16_t>(left + Px(t->cx, BASE_X, 4)),
                   static_cast<int16_t>(top + Px(t->cy, BASE_Y, 8))};
    for (int16_t i = 0; i < t->count; ++i) {
        auto c = std::make_unique<WindowObject>();
        c->kind = WindowObject::Kind::Control;
        c->parent = w;
        c->id = t->items[i].id;
        c->control = t->items[i].kind;
        c->text = t->items[i].text ? t->items[i].text : "";
        w->controls.push_back(std::move(c));
    }
    // Only the unique_ptr moves, so `w` stays valid even when a nested DialogBox makes the vector
    // grow.
    s.windows.push_back(std::move(window));
    if (Alive(owner)) owner->enabled = false;
    Note(Rec::DialogOpen, 0, templateName);
    Call(w, WM_INITDIALOG, 0, 0);
    // Runs after WM_INITDIALOG, so the handler finds the fields as the procedure filled them, and
    // before the loop starts. It is called even if the procedure has already ended the dialog.
    if (s.onDialogOpen) s.onDialogOpen(w, templateName);
    sim::internal::ModalLoop(w, &w->ended, &w->ended);
    if (Alive(owner)) owner->enabled = true;
    sim::internal::StopTimersOf(w);
    w->destroyed = true;
    Note(Rec::DialogEnd, 0, templateName);
    return w->result;
}

// Only marks the dialog; DialogBox returns the result after its loop has stopped. A second call
// before then replaces the result.
void EndDialog(HWND dialog, int16_t result) {
    if (!Alive(dialog)) return;
    dialog->result = result;
    dialog->ended = true;
    // Owned windows go with their owner: loops opened inside this one end too.
    sim::internal::EndLoopsOf(dialog);
}

int16_t MessageBox(HWND owner, const char* text, const char* caption, UINT style) {
    auto& s = WindowsState();
    common::Trace(TRACE_BOX, text != nullptr ? text : "");
    // The id carries the style, and an owner would show in the detail.
    Note(Rec::MessageBox, style, text ? text : "",
         std::string(caption ? caption : "") + (owner ? " (owned)" : ""), common::TakeReason(text));
    if (Alive(owner)) owner->enabled = false;
    // Shared with the timed callback, which can outlive this call: a box dismissed after 300 ms
    // returns, yet the callback is still due at 1000. Its test of `done` also keeps a box ended by
    // its owner from counting as dismissed.
    auto box = std::make_shared<Box>();
    sim::At(sim::Now() + s.messageBoxDelay, [box] {
        if (!box->done) box->dismissed = box->done = true;
    });
    s.boxes.push_back(box);
    sim::internal::ModalLoop(nullptr, &box->done, &box->done);
    // Loops nest, so boxes opened later have already been removed and the last entry is this one.
    s.boxes.pop_back();
    if (Alive(owner)) owner->enabled = true;
    // Dismissed by its OK; a box that its owner's end took with it answers 0.
    return box->dismissed ? IDOK : 0;
}

UINT SetTimer(HWND window, UINT id, UINT milliseconds, void*) {
    if (!Alive(window)) return 0;
    // A zero period is the shortest one; it must not fire for ever at the same moment.
    const UINT period = std::max<UINT>(milliseconds, 1);
    if (sim::internal::StartTimer(window, id, period))
        Note(Rec::TimerSet, id, "", std::to_string(period));
    // An id of 0 is answered with 1, since 0 is the answer for failure.
    return id != 0 ? id : 1;
}

BOOL KillTimer(HWND window, UINT id) {
    if (!sim::internal::StopTimer(window, id)) return FALSE;
    Note(Rec::TimerKill, id, "");
    return TRUE;
}

// Controls have no procedure, so the two edit field messages are answered here and any other gets
// 0.
LRESULT SendMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (window != nullptr && window->kind == WindowObject::Kind::Control) {
        if (message == EM_SETPASSWORDCHAR) {
            window->passwordChar = static_cast<char>(wParam);
            return 0;
        }
        if (message == EM_GETLINE) {
            char* out = reinterpret_cast<char*>(lParam);
            // The caller puts the buffer's capacity into its first two bytes, which the text then
            // overwrites. No terminator is added, so the caller must use the returned length:
            // capacity 20 and "hello" copy 5 bytes and return 5.
            WORD most = 0;
            std::memcpy(&most, out, sizeof most);
            size_t n = std::min<size_t>(most, window->text.size());
            std::memcpy(out, window->text.data(), n);
            return static_cast<LRESULT>(n);
        }
        return 0;
    }
    return Call(window, message, wParam, lParam);
}

LRESULT SendDlgItemMessage(HWND dialog, int id, UINT message, WPARAM wParam, LPARAM lParam) {
    WindowObject* c = Control(dialog, id);
    return c ? SendMessage(c, message, wParam, lParam) : 0;
}

void SetDlgItemText(HWND dialog, int id, const char* text) {
    if (WindowObject* c = Control(dialog, id)) {
        c->text = text;
        Note(Rec::Field, id, text);
        if (text != nullptr) common::TraceField(id, text);
    }
}

void SetDlgItemAccessibleName(HWND dialog, int id, const char* name) {
    if (WindowObject* c = Control(dialog, id); c != nullptr && name != nullptr)
        c->accessibleName = name;
}

// The sign flag decides how the 16 bits are read: 0xFFFF becomes "-1" when signed and "65535"
// otherwise.
void SetDlgItemInt(HWND dialog, int id, UINT value, BOOL isSigned) {
    std::string text =
        isSigned ? std::to_string(static_cast<int16_t>(value)) : std::to_string(value);
    SetDlgItemText(dialog, id, text.c_str());
}

void SetWindowText(HWND window, const char* text) {
    // A control's window text is its text; the trace follows only SetDlgItemText's.
    if (window != nullptr && window->kind == WindowObject::Kind::Control) {
        window->text = text;
        Note(Rec::Field, window->id, text);
        return;
    }
    if (!Alive(window)) return;
    window->title = text;
    Note(Rec::Title, 0, text);
}

void GetWindowRect(HWND window, RECT* rect) {
    if (window == GetDesktopWindow()) {
        *rect = WindowsState().desktopRect;
    } else if (Alive(window)) {
        *rect = window->rect;
    }
}

// Takes a size but stores edges: 100, 50 with 200 x 80 becomes {100, 50, 300, 130}. Stacking order
// and flags are ignored.
BOOL SetWindowPos(HWND window, HWND, int x, int y, int cx, int cy, UINT) {
    if (!Alive(window)) return FALSE;
    window->rect = RECT{static_cast<int16_t>(x), static_cast<int16_t>(y),
                        static_cast<int16_t>(x + cx), static_cast<int16_t>(y + cy)};
    Note(Rec::Moved, 0, std::to_string(x) + "," + std::to_string(y),
         std::to_string(cx) + "x" + std::to_string(cy));
    return TRUE;
}

HWND GetDesktopWindow() { return &WindowsState().desktop; }

// The dialog's loop and timers are left alone; only the flag that IsIconic reads changes.
BOOL CloseWindow(HWND window) {
    if (!Alive(window)) return FALSE;
    window->minimised = true;
    Note(Rec::Minimised, 0, window->templateName);
    return TRUE;
}

BOOL IsIconic(HWND window) { return Alive(window) && window->minimised ? TRUE : FALSE; }

HICON LoadIcon(HINSTANCE instance, const char* name) { return FindIcon(instance, name); }
LONG SetClassLong(HWND, int, HICON) { return 0; }

HWND GetDlgItem(HWND dialog, int id) { return Control(dialog, id); }
HWND SetFocus(HWND) { return nullptr; }
void ShowCaret(HWND) {}

// The pointer comes back unchanged, so there is nothing for FreeProcInstance to release.
FARPROC MakeProcInstance(FARPROC procedure, HINSTANCE) { return procedure; }
void FreeProcInstance(FARPROC) {}

BOOL Ctl3dRegister(HINSTANCE) { return TRUE; }
BOOL Ctl3dAutoSubclass(HINSTANCE) { return TRUE; }
BOOL Ctl3dUnregister(HINSTANCE) { return TRUE; }
