// What only Qt shows of the desktop window services, on Qt's offscreen platform: templates
// laid out in pixels of the dialog font, the frame, the focus, the disabled owner's look,
// the end of a dialog, keys on the widgets, the masked edit, the copy of a line that is
// not ASCII, texts and accessible names, the Qt timers, the signals, the message box, the
// screen's pixels and the class icon. What both builds keep is in tests/contract/. Real
// time is used only to let loops run; every wait ends on an event, and a watchdog stops a
// hang.
#include <gtest/gtest.h>

#include <QAccessible>
#include <QApplication>
#include <QClipboard>
#include <QFontMetrics>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QTest>
#include <QTimer>

#include <algorithm>
#include <csignal>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/desktop/close_signals.h"
#include "platform/desktop/modal_loop.h"
#include "platform/desktop/window_object.h"
#include "platform/reason.h"
#include "platform/windows.h"

using desktop::WidgetOf;

namespace {

// Every control in the templates below starts from these bits and adds only its own alignment,
// border or tab stop. WS_TABSTOP matters most, because the focus tests depend on which controls
// have it.
constexpr uint32_t CHILD = WS_CHILD | WS_VISIBLE;
// The ids link a template entry to the tests: Control() finds the widget by them, and a button's
// id comes back as the wParam of WM_COMMAND.
constexpr int CALLING_ID = 10;
constexpr int GROUP_ID = 11;
constexpr int FIELD_ID = 100;
constexpr int ANSWER_ID = 101;
constexpr int QUIT_ID = 104;

// The label comes before the group box so that lowering the box is visible in the order.
const DialogItem PANEL_ITEMS[] = {
    {ControlKind::Label, CALLING_ID, "Calling:", 6, 12, 28, 8, CHILD | SS_RIGHT},
    {ControlKind::GroupBox, GROUP_ID, "Call info", 2, 0, 120, 54, CHILD | BS_GROUPBOX},
    {ControlKind::PushButton, QUIT_ID, "&Quit", 126, 42, 96, 12, CHILD | WS_TABSTOP},
    {ControlKind::Label, FIELD_ID, "", 38, 12, 80, 8, CHILD | SS_LEFT},
};
// The order of the numbers is point size, left, top, width, height, the last four in dialog units:
// 7 point, at 53, 49, and 226 by 57. The final 4 is the length of PANEL_ITEMS and has to follow
// it. The style has a minimise box but no WS_SYSMENU, which the frame test relies on.
const DialogTemplate PANEL = {
    "#1", WS_POPUP | WS_VISIBLE | WS_CAPTION | WS_MINIMIZEBOX | DS_MODALFRAME | DS_SETFONT,
    "",   "Arial",
    7,    53,
    49,   226,
    57,   PANEL_ITEMS,
    4};

// The button stands before the edit so that OK is the first tab stop; the focus test needs this to
// tell the default focus from one the procedure chose. The edit has no text of its own, and the
// masked-answer test expects it to be announced by the dialog's title.
const DialogItem ASK_ITEMS[] = {
    {ControlKind::PushButton, IDOK, "OK", 4, 20, 100, 14, CHILD | WS_TABSTOP},
    {ControlKind::Edit, ANSWER_ID, "", 4, 4, 100, 12, CHILD | WS_BORDER | WS_TABSTOP},
};
const DialogTemplate ASK = {
    "#2",     WS_POPUP | WS_VISIBLE | WS_CAPTION | DS_MODALFRAME | DS_SETFONT,
    "Prompt", "Arial",
    7,        6,
    15,       108,
    36,       ASK_ITEMS,
    2};
// Shares its controls with ASK and adds WS_SYSMENU, the one style bit that differs, so a close
// button in the frame test can only come from that bit.
const DialogTemplate CLOSABLE = {
    "#3",       WS_POPUP | WS_VISIBLE | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME | DS_SETFONT,
    "Closable", "Arial",
    7,          0,
    0,          108,
    36,         ASK_ITEMS,
    2};

// An XPM picture: the first string gives 2 columns, 2 rows, 2 colours and 1 character per pixel,
// then come the two colours and the two pixel rows. The icon test looks for this 2 by 2 size.
const char* const ICON_XPM[] = {"2 2 2 1", "a c #000000", "b c #FFFFFF", "ab", "ba"};
const IconResource ICON = {"#6", ICON_XPM};

// MODULE carries the lengths of these arrays as plain numbers, 3 and 1, so a template or icon
// added here needs its count raised there as well.
const DialogTemplate* const DIALOGS[] = {&PANEL, &ASK, &CLOSABLE};
const IconResource* const ICONS[] = {&ICON};
const ModuleResources MODULE = {DIALOGS, 3, ICONS, 1};

// Dialog procedures are plain function pointers; each test puts its behaviour here.
using Handler = std::function<BOOL(HWND, UINT, WPARAM, LPARAM)>;
// The handlers capture locals of the test body by reference. That works because DialogBox returns
// only when its dialog has ended, so the locals outlive every message the dialog handles.
Handler g_outer;
Handler g_inner;
// Handles are added at WM_INITDIALOG and stay after their dialog has ended, until the next SetUp.
// The watchdog goes through them to end whatever still runs.
std::vector<HWND> g_opened;

// The handle is recorded before the handler runs, so the watchdog can also end a dialog whose
// handler gets stuck in a loop during WM_INITDIALOG. With no handler set the answer is FALSE,
// since calling an empty std::function would throw.
BOOL OuterProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_INITDIALOG) g_opened.push_back(dialog);
    return g_outer ? g_outer(dialog, message, wParam, lParam) : FALSE;
}

BOOL InnerProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_INITDIALOG) g_opened.push_back(dialog);
    return g_inner ? g_inner(dialog, message, wParam, lParam) : FALSE;
}

// Blocks until the dialog is ended and returns the value given to EndDialog. All checks of a live
// dialog therefore have to be made inside the handler, and only captured results can be checked
// after this call.
int16_t RunDialog(const char* name, HWND owner = nullptr, FARPROC proc = OuterProc) {
    return DialogBox(&MODULE, name, owner, proc);
}

QWidget* Control(HWND dialog, int id) { return WidgetOf(GetDlgItem(dialog, id)); }

// Hidden boxes are passed over, so after MessageBox has returned a null result shows that no box
// was left on the screen.
QMessageBox* OpenMessageBox() {
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* box = qobject_cast<QMessageBox*>(w); box != nullptr && box->isVisible())
            return box;
    return nullptr;
}

// Only direct children are searched, which leaves out timers that Qt's own widgets keep deeper in
// the tree. Stopped timers are left out too, so a killed timer does not count even if its object
// is kept.
std::vector<QTimer*> TimersOf(HWND dialog) {
    std::vector<QTimer*> active;
    for (QTimer* t : WidgetOf(dialog)->findChildren<QTimer*>(QString(), Qt::FindDirectChildrenOnly))
        if (t->isActive()) active.push_back(t);
    return active;
}

class DesktopWindows : public testing::Test {
protected:
    void SetUp() override {
        g_outer = nullptr;
        g_inner = nullptr;
        g_opened.clear();
        // One shot of 20 seconds for the whole test. As a Qt timer it fires inside whatever nested
        // event loop is running, which is how it can reach a modal loop that would otherwise never
        // return.
        watchdog_.setSingleShot(true);
        QObject::connect(&watchdog_, &QTimer::timeout, [] {
            // ADD_FAILURE marks the test as failed without leaving it. The value -99 is one that
            // no test expects, so a dialog cut off here also fails the check of its result where
            // there is one.
            ADD_FAILURE() << "a modal loop did not end";
            // Handles of ended dialogs are ignored by EndDialog; the live ones end here.
            for (HWND dialog : g_opened) EndDialog(dialog, -99);
            // A message box has no handle in g_opened, so the loop above cannot reach it; this
            // request is for what may still be open besides the dialogs.
            desktop::RequestClose();
        });
        watchdog_.start(20000);
    }

    // The handlers are dropped because they refer to locals of a test body that has already
    // returned; a late message would otherwise use dead references.
    void TearDown() override {
        watchdog_.stop();
        g_outer = nullptr;
        g_inner = nullptr;
    }

private:
    QTimer watchdog_;
};

// A horizontal dialog unit is a quarter of the font's average character width, a vertical one an
// eighth of its height. With a width of 6 and a height of 12, the Quit button at 126, 42 sized 96
// by 12 lands at 189, 63 with 144 by 18 pixels.
TEST_F(DesktopWindows, TemplateIsLaidOutInPixelsOfTheDialogFont) {
    struct Row {
        int id;
        const char* type;
        QRect units;
    };
    const Row rows[] = {
        {CALLING_ID, "QLabel", {6, 12, 28, 8}},
        {GROUP_ID, "QGroupBox", {2, 0, 120, 54}},
        {QUIT_ID, "QPushButton", {126, 42, 96, 12}},
        {FIELD_ID, "QLabel", {38, 12, 80, 8}},
    };
    g_outer = [&](HWND dialog, UINT message, WPARAM, LPARAM) -> BOOL {
        if (message != WM_INITDIALOG) return FALSE;
        QWidget* window = WidgetOf(dialog);
        EXPECT_EQ(window->font().family(), "Arial");
        EXPECT_EQ(window->font().pointSize(), 7);
        const QFontMetrics metrics(window->font(), window);
        const int bx = metrics.averageCharWidth();
        const int by = metrics.height();
        // Multiplies before dividing, so that the remainder is dropped once, at the end: a height
        // of 57 units with a font 12 pixels high is 684 / 8 = 85. Dividing first would give 57 * 1
        // = 57.
        const auto pixels = [&](const QRect& u) {
            return QRect(u.x() * bx / 4, u.y() * by / 8, u.width() * bx / 4, u.height() * by / 8);
        };
        EXPECT_EQ(window->size(), QSize(226 * bx / 4, 57 * by / 8));
        // Equal minimum and maximum sizes are how Qt fixes the size of a window; the user cannot
        // resize the dialog.
        EXPECT_EQ(window->minimumSize(), window->maximumSize());
        for (const Row& row : rows) {
            SCOPED_TRACE(row.id);
            QWidget* control = Control(dialog, row.id);
            // The ASSERT macros return without a value and so cannot be used in a lambda that
            // returns BOOL. The check is an EXPECT, with a separate test of the pointer before it
            // is used.
            EXPECT_NE(control, nullptr);
            if (control == nullptr) continue;
            EXPECT_STREQ(control->metaObject()->className(), row.type);
            EXPECT_EQ(control->geometry(), pixels(row.units));
        }
        // Qt stacks siblings in the order of the child list, the first at the bottom. The group
        // box is second in the template, so finding it first shows that it was lowered and does
        // not cover the labels inside it.
        EXPECT_EQ(window->children().first(), Control(dialog, GROUP_ID));

        auto* calling = qobject_cast<QLabel*>(Control(dialog, CALLING_ID));
        auto* field = qobject_cast<QLabel*>(Control(dialog, FIELD_ID));
        EXPECT_TRUE(calling->alignment() & Qt::AlignRight);
        EXPECT_TRUE(field->alignment() & Qt::AlignLeft);
        EXPECT_FALSE(calling->wordWrap());
        EXPECT_EQ(calling->textFormat(), Qt::PlainText);
        EXPECT_EQ(calling->accessibleName(), "Calling:");

        auto* quit = qobject_cast<QPushButton*>(Control(dialog, QUIT_ID));
        // An autoDefault button would take Return for itself when it has the focus. The keyboard
        // test expects IDOK from Return on this button, not the button's own id.
        EXPECT_FALSE(quit->autoDefault());
        EXPECT_FALSE(quit->isDefault());
        EXPECT_EQ(quit->text(), "&Quit");
        EXPECT_EQ(quit->accessibleName(), "Quit");
        EndDialog(dialog, 0);
        return FALSE;
    };
    EXPECT_EQ(RunDialog("#1"), 0);
}

TEST_F(DesktopWindows, FrameOffersWhatTheStyleBitsAskFor) {
    struct Row {
        const char* name;
        bool minimise;
        bool close;
    };
    const Row rows[] = {{"#1", true, false}, {"#2", false, false}, {"#3", false, true}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Qt::WindowFlags flags;
        g_outer = [&](HWND dialog, UINT message, WPARAM, LPARAM) -> BOOL {
            if (message == WM_INITDIALOG) {
                // The flags are copied while the dialog is alive, because the widget is not to be
                // used once RunDialog has returned.
                flags = WidgetOf(dialog)->windowFlags();
                EndDialog(dialog, 0);
            }
            return FALSE;
        };
        RunDialog(row.name);
        EXPECT_TRUE(flags & Qt::WindowTitleHint);
        // Without this hint Qt adds its default title bar buttons by itself, and leaving out the
        // close hint would not remove the close button.
        EXPECT_TRUE(flags & Qt::CustomizeWindowHint);
        EXPECT_EQ(bool(flags & Qt::WindowMinimizeButtonHint), row.minimise);
        EXPECT_EQ(bool(flags & Qt::WindowCloseButtonHint), row.close);
        // Qt gives any frame with a button its window menu; Close is in it only with the
        // close button's hint.
        EXPECT_EQ(bool(flags & Qt::WindowSystemMenuHint), row.close || row.minimise);
        EXPECT_FALSE(flags & Qt::WindowMaximizeButtonHint);
    }
}

// WM_INITDIALOG comes before the window is shown; TRUE puts the focus on the first tab
// stop, FALSE leaves it where the procedure put it.
TEST_F(DesktopWindows, InitDialogComesBeforeShowAndDecidesTheFocus) {
    struct Row {
        BOOL returned;
        int focusId;
    };
    for (const Row& row : {Row{TRUE, IDOK}, Row{FALSE, ANSWER_ID}}) {
        SCOPED_TRACE(row.returned);
        bool visibleAtInit = true;
        WPARAM initParam = 0;
        bool visibleLater = false;
        bool focusAsExpected = false;
        g_outer = [&](HWND dialog, UINT message, WPARAM wParam, LPARAM) -> BOOL {
            if (message == WM_INITDIALOG) {
                visibleAtInit = WidgetOf(dialog)->isVisible();
                initParam = wParam;
                if (!row.returned) {
                    // SetFocus returns the control that had the focus before: none at first, then
                    // the OK button. The second call leaves the focus on the edit, which is not
                    // the first tab stop, so the FALSE row can tell whether it was left there.
                    EXPECT_EQ(SetFocus(GetDlgItem(dialog, IDOK)), nullptr);
                    EXPECT_EQ(SetFocus(GetDlgItem(dialog, ANSWER_ID)), GetDlgItem(dialog, IDOK));
                }
                // The window is shown only after this handler returns, so what follows is looked
                // at from the first timer message.
                SetTimer(dialog, 1, 10, nullptr);
                return row.returned;
            }
            if (message == WM_TIMER) {
                visibleLater = WidgetOf(dialog)->isVisible();
                // focusWidget() names the child that has or would get the focus even when the
                // window is not the active one, so the check does not depend on activation by the
                // platform.
                focusAsExpected = WidgetOf(dialog)->focusWidget() == Control(dialog, row.focusId);
                EndDialog(dialog, 0);
            }
            return FALSE;
        };
        RunDialog("#2");
        EXPECT_FALSE(visibleAtInit);
        EXPECT_EQ(initParam, IDOK);   // the control that would take the focus
        EXPECT_TRUE(visibleLater);
        EXPECT_TRUE(focusAsExpected);
    }
}

// The owner of a nested dialog is disabled, yet as legible as before: the status window
// goes on showing while the prompt is open, and gets its own look back after.
TEST_F(DesktopWindows, DisabledOwnerStaysAsLegibleAsBefore) {
    // The nested dialog runs inside the owner's own WM_TIMER handler, and the owner's timer goes
    // on ticking there, so the handler is entered again. The first tick sets waiting and blocks in
    // DialogBox; the next three take the waiting branch, and the third ends the inner dialog,
    // after which the first tick continues.
    bool waiting = false;
    bool waited = false;
    int ticksInside = 0;
    bool ownerDisabledInside = true;
    bool ownerEnabledAfter = false;
    HWND inner = nullptr;
    g_inner = [&](HWND dialog, UINT message, WPARAM, LPARAM) -> BOOL {
        if (message == WM_INITDIALOG) inner = dialog;
        return FALSE;
    };
    g_outer = [&](HWND outer, UINT message, WPARAM, LPARAM) -> BOOL {
        if (message == WM_INITDIALOG) SetTimer(outer, 1, 10, nullptr);
        if (message != WM_TIMER) return FALSE;
        if (waiting) {
            const QPalette& look = WidgetOf(outer)->palette();
            // The result is carried along with &&, so one bad tick fails the test. It starts as
            // true, and the check that ticksInside is 3 shows that it was really tested. Equal
            // colours for disabled and inactive text mean that the labels are not greyed.
            ownerDisabledInside = ownerDisabledInside && !WidgetOf(outer)->isEnabled() &&
                                  look.color(QPalette::Disabled, QPalette::WindowText) ==
                                      look.color(QPalette::Inactive, QPalette::WindowText);
            if (++ticksInside == 3) EndDialog(inner, 9);
            return FALSE;
        }
        if (waited) return FALSE;
        waiting = true;
        DialogBox(&MODULE, "#2", outer, InnerProc);
        waiting = false;
        waited = true;
        // WA_SetPalette is set while a widget has a palette of its own. Finding it clear means
        // that the borrowed colours were removed, not merely overwritten with similar ones.
        ownerEnabledAfter =
            WidgetOf(outer)->isEnabled() && !WidgetOf(outer)->testAttribute(Qt::WA_SetPalette);
        EndDialog(outer, 1);
        return FALSE;
    };
    EXPECT_EQ(RunDialog("#1"), 1);
    EXPECT_EQ(ticksInside, 3);
    EXPECT_TRUE(ownerDisabledInside);
    EXPECT_TRUE(ownerEnabledAfter);
}

// SendMessage is handled before it returns; after EndDialog the handler runs to its end,
// and nothing more reaches the ended dialog, not even its timer inside a later wait.
TEST_F(DesktopWindows, EndDialogTakesEffectAfterTheCurrentMessage) {
    bool ended = false;
    std::vector<UINT> afterEnd;
    bool sentHandled = false;
    LRESULT sent = 0;
    bool hiddenAtEnd = false;
    bool ranOn = false;
    int innerTicks = 0;
    g_outer = [&](HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) -> BOOL {
        // Records only what arrives between EndDialog and the end of the nested wait. The message
        // sent with SendMessage comes before ended is set and is not counted.
        if (ended && !ranOn) afterEnd.push_back(message);
        switch (message) {
        case WM_INITDIALOG: SetTimer(dialog, 1, 10, nullptr); return TRUE;
        case WM_USER + 1: sentHandled = true; return static_cast<BOOL>(wParam + lParam);
        case WM_TIMER:
            if (ended) return FALSE;
            // The handler is entered again for this message and returns 40 + 2 = 42 before the
            // next line runs.
            sent = SendMessage(dialog, WM_USER + 1, 40, 2);
            EXPECT_TRUE(sentHandled);
            EndDialog(dialog, 7);
            ended = true;
            // The window is hidden at once, although RunDialog cannot return before this handler
            // does.
            hiddenAtEnd = !WidgetOf(dialog)->isVisible();
            // Opens a second event loop while the ended dialog is still on the call stack. Its
            // five ticks of 10 ms give the outer dialog's timer, also set to 10 ms, time to fire
            // if it were still alive.
            DialogBox(&MODULE, "#2", nullptr, InnerProc);
            ranOn = true;
            return TRUE;
        }
        return FALSE;
    };
    g_inner = [&](HWND dialog, UINT message, WPARAM, LPARAM) -> BOOL {
        if (message == WM_INITDIALOG) SetTimer(dialog, 1, 10, nullptr);
        if (message == WM_TIMER && ++innerTicks == 5) EndDialog(dialog, 0);
        return FALSE;
    };
    // The 7 has to survive the nested dialog, which ends with 0 in between.
    EXPECT_EQ(RunDialog("#1"), 7);
    EXPECT_EQ(sent, 42);
    EXPECT_TRUE(hiddenAtEnd);
    EXPECT_TRUE(ranOn);
    EXPECT_EQ(innerTicks, 5);
    EXPECT_TRUE(afterEnd.empty());
}

TEST_F(DesktopWindows, KeysAndButtonsBecomeCommandsAndCloseNothing) {
    struct Row {
        const char* what;
        const char* dialogName;
        int focusId;
        std::function<void(QWidget*)> act;
        WPARAM command;
    };
    const auto key = [](Qt::Key k, Qt::KeyboardModifiers m = Qt::NoModifier) {
        return [k, m](QWidget* w) { QTest::keyClick(w, k, m); };
    };
    const Row rows[] = {
        {"Escape on the button", "#2", IDOK, key(Qt::Key_Escape), IDCANCEL},
        {"Escape in the edit", "#2", ANSWER_ID, key(Qt::Key_Escape), IDCANCEL},
        {"Return in the edit", "#2", ANSWER_ID, key(Qt::Key_Return), IDOK},
        {"keypad Enter in the edit", "#2", ANSWER_ID, key(Qt::Key_Enter, Qt::KeypadModifier), IDOK},
        {"Return on a button that is not the default", "#1", QUIT_ID, key(Qt::Key_Return), IDOK},
        {"the button's mnemonic", "#1", QUIT_ID, key(Qt::Key_Q, Qt::AltModifier), QUIT_ID},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        std::vector<WPARAM> commands;
        bool openAfter = false;
        g_outer = [&](HWND dialog, UINT message, WPARAM wParam, LPARAM) -> BOOL {
            switch (message) {
            case WM_INITDIALOG:
                SetFocus(GetDlgItem(dialog, row.focusId));
                SetTimer(dialog, 1, 10, nullptr);
                return FALSE;
            case WM_COMMAND: commands.push_back(wParam); return TRUE;
            case WM_TIMER:
                if (wParam == 1) {
                    // The timer repeats, so it is stopped before the key is pressed; a second tick
                    // would press the key again and add a second command.
                    KillTimer(dialog, 1);
                    row.act(Control(dialog, row.focusId));
                    SetTimer(dialog, 2, 10, nullptr);
                } else if (!commands.empty()) {   // a mnemonic clicks with a short delay
                    // Read on a later tick, after the command has been handled, so a dialog that
                    // Escape or Return had closed by itself would be seen as hidden.
                    openAfter = WidgetOf(dialog)->isVisible();
                    EndDialog(dialog, 0);
                }
                return TRUE;
            }
            return FALSE;
        };
        RunDialog(row.dialogName);
        // Compares the whole list, so a key that is delivered twice, once by the widget and once
        // by the dialog, fails as surely as a wrong id.
        EXPECT_EQ(commands, std::vector<WPARAM>{row.command});
        EXPECT_TRUE(openAfter);
    }
}

TEST_F(DesktopWindows, MaskedAnswerShowsTheMaskAndCannotBeCopied) {
    struct Row {
        std::vector<WPARAM> masks;
        const char* shown;
        bool masked;
    };
    // The masks are sent one after another and the last one counts: 'x' then 0 shows the text in
    // clear again, 'x' then '*' shows stars.
    const Row rows[] = {
        {{'x'}, "xxxxxx", true},
        {{'x', 0}, "secret", false},
        {{'x', '*'}, "******", true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.shown);
        g_outer = [&](HWND dialog, UINT message, WPARAM, LPARAM) -> BOOL {
            if (message == WM_INITDIALOG) {
                for (WPARAM mask : row.masks)
                    SendDlgItemMessage(dialog, ANSWER_ID, EM_SETPASSWORDCHAR, mask, 0);
                HWND edit = GetDlgItem(dialog, ANSWER_ID);
                SetFocus(edit);
                ShowCaret(edit);
                SetTimer(dialog, 1, 10, nullptr);
                return FALSE;
            }
            if (message != WM_TIMER) return FALSE;
            KillTimer(dialog, 1);
            auto* edit = qobject_cast<QLineEdit*>(Control(dialog, ANSWER_ID));
            EXPECT_EQ(edit->accessibleName(), "Prompt");
            QTest::keyClicks(edit, "secret");
            EXPECT_EQ(edit->displayText(), row.shown);

            char line[32] = {};
            // EM_GETLINE reads the size of the buffer from its first WORD, so the count has to be
            // written there before the call. The answer then overwrites it.
            const WORD most = 19;
            std::memcpy(line, &most, sizeof most);
            const LRESULT n = SendDlgItemMessage(dialog, ANSWER_ID, EM_GETLINE, 0,
                                                 reinterpret_cast<LPARAM>(line));
            // The program still gets the real text whatever mask is shown; only the display and
            // the clipboard are restricted.
            EXPECT_EQ(std::string(line, static_cast<size_t>(n)), "secret");

            // A known text is put on the clipboard first, so that a refused copy can be told from
            // one that put something there.
            QGuiApplication::clipboard()->setText("before");
            edit->selectAll();
            edit->copy();
            EXPECT_EQ(QGuiApplication::clipboard()->text(), row.masked ? "before" : "secret");
            // Qt hands the menu over to the caller, so the unique_ptr deletes it. Copy and cut
            // have to be disabled here too, since the menu is another way to the text.
            std::unique_ptr<QMenu> menu(edit->createStandardContextMenu());
            for (QAction* action : menu->actions())
                if (action->objectName() == "edit-copy" || action->objectName() == "edit-cut") {
                    EXPECT_EQ(action->isEnabled(), !row.masked)
                        << action->objectName().toStdString();
                }
            EndDialog(dialog, 0);
            return FALSE;
        };
        RunDialog("#2");
    }
}

// The line copy: at most the buffer's count, no terminating zero, never half a character.
TEST_F(DesktopWindows, LineCopyIsCutToTheBuffersCount) {
    struct Row {
        const char* text;
        WORD most;
        const char* copied;
    };
    // The first row has 25 letters and is cut after the 19th, s. The last has ten characters of
    // two bytes, 20 in all; 19 bytes would split the tenth, so nine are copied, 18 bytes.
    const Row rows[] = {
        {"abcdefghijklmnopqrstuvwxy", 19, "abcdefghijklmnopqrs"},
        {"short", 19, "short"},
        {"", 19, ""},
        {"abc", 0, ""},
        {"\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9", 19,
         "\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9"},
    };
    g_outer = [&](HWND dialog, UINT message, WPARAM, LPARAM) -> BOOL {
        if (message != WM_INITDIALOG) return FALSE;
        for (const Row& row : rows) {
            SCOPED_TRACE(row.text);
            SetDlgItemText(dialog, ANSWER_ID, row.text);
            char buffer[40];
            // The filler shows how far the copy wrote. The count then takes the place of the first
            // two bytes.
            std::memset(buffer, '#', sizeof buffer);
            std::memcpy(buffer, &row.most, sizeof row.most);
            const LRESULT n = SendDlgItemMessage(dialog, ANSWER_ID, EM_GETLINE, 0,
                                                 reinterpret_cast<LPARAM>(buffer));
            // A negative result would become a huge length when cast to size_t, so it is raised to
            // 0 first.
            const auto copied = static_cast<size_t>(std::max<LRESULT>(n, 0));
            EXPECT_EQ(std::string(buffer, copied), row.copied);
            // A byte still holding the filler just after the text proves that no terminating zero
            // was written. With fewer than two bytes copied, that place still belongs to the count
            // and not to the filler.
            if (n >= 2) {
                EXPECT_EQ(buffer[n], '#');
            }
        }
        EndDialog(dialog, 0);
        return FALSE;
    };
    RunDialog("#2");
}

// A text is UTF-8, or Latin-1 where it is not; it is never markup; a screen reader says it
// without the mnemonic's ampersand.
TEST_F(DesktopWindows, FieldsShowTextsAsWrittenUnderTheirAccessibleNames) {
    struct Text {
        const char* text;
        QString shown;
    };
    const Text texts[] = {
        {"M\xc3\xbcller", QStringLiteral(u"M\u00fcller")},   // UTF-8
        {"M\xfcller", QStringLiteral(u"M\u00fcller")},       // a Latin-1 session file
        {"<b>AT&T</b>", QStringLiteral("<b>AT&T</b>")},      // shown as written
    };
    g_outer = [&](HWND dialog, UINT message, WPARAM, LPARAM) -> BOOL {
        if (message != WM_INITDIALOG) return FALSE;
        auto* field = qobject_cast<QLabel*>(Control(dialog, FIELD_ID));
        // The value is taken as a signed 16-bit number: 65535 has all 16 bits set, which reads as
        // -1.
        SetDlgItemInt(dialog, FIELD_ID, 65535, TRUE);
        EXPECT_EQ(field->accessibleName(), "-1");
        for (const Text& t : texts) {
            SetDlgItemText(dialog, FIELD_ID, t.text);
            EXPECT_EQ(field->text(), t.shown);
            // In a label the ampersand of AT&T is part of the text and stays in the accessible
            // name, whereas the button below loses the one that marks its mnemonic.
            EXPECT_EQ(field->accessibleName(), t.shown);
        }
        SetDlgItemText(dialog, QUIT_ID, "&Stop");
        EXPECT_EQ(Control(dialog, QUIT_ID)->accessibleName(), "Stop");
        EndDialog(dialog, 0);
        return FALSE;
    };
    RunDialog("#1");
}

// Introspection, not timing: a second SetTimer on a running id leaves that one timer.
TEST_F(DesktopWindows, SetTimerOnARunningIdKeepsOneTimer) {
    struct Row {
        UINT second;
        int interval;
    };
    // The first row sets the same interval again, the second a shorter one. Both must keep the
    // same QTimer object, but only the first must also leave it running undisturbed.
    for (const Row& row : {Row{50, 50}, Row{20, 20}}) {
        SCOPED_TRACE(row.second);
        g_outer = [&](HWND dialog, UINT message, WPARAM, LPARAM) -> BOOL {
            if (message != WM_INITDIALOG) return FALSE;
            EXPECT_NE(SetTimer(dialog, 1, 50, nullptr), 0);
            const std::vector<QTimer*> first = TimersOf(dialog);
            EXPECT_EQ(first.size(), 1u);
            if (first.size() != 1) return FALSE;
            // Qt gives a timer a new id when it is stopped and started, so an unchanged id shows
            // that the running period was not begun again.
            const int id = first[0]->timerId();
            EXPECT_EQ(first[0]->timerType(), Qt::PreciseTimer);
            EXPECT_NE(SetTimer(dialog, 1, row.second, nullptr), 0);
            EXPECT_EQ(TimersOf(dialog), first);
            EXPECT_EQ(first[0]->interval(), row.interval);
            if (row.second == 50) {
                EXPECT_EQ(first[0]->timerId(), id);   // not restarted
            }
            EXPECT_EQ(KillTimer(dialog, 1), TRUE);
            EXPECT_TRUE(TimersOf(dialog).empty());
            EndDialog(dialog, 0);
            return FALSE;
        };
        RunDialog("#1");
    }
}

// The desktop's close request and the signals of a logout or Ctrl-C all become WM_CLOSE,
// and none of them ends the dialog by itself or hides it.
TEST_F(DesktopWindows, CloseRequestsBecomeWmCloseAndCloseNothingThemselves) {
    // Must succeed before a signal is raised: by default SIGTERM, SIGINT and SIGHUP end the
    // process, and the whole test program would go with it.
    ASSERT_TRUE(desktop::CloseOnSignals());
    struct Row {
        const char* what;
        std::function<void(HWND)> request;
    };
    const Row rows[] = {
        {"window manager", [](HWND dialog) { WidgetOf(dialog)->close(); }},
        {"SIGTERM", [](HWND) { std::raise(SIGTERM); }},
        {"SIGINT", [](HWND) { std::raise(SIGINT); }},
        {"SIGHUP", [](HWND) { std::raise(SIGHUP); }},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        int closes = 0;
        bool openAfter = false;
        g_outer = [&](HWND dialog, UINT message, WPARAM wParam, LPARAM) -> BOOL {
            switch (message) {
            case WM_INITDIALOG: SetTimer(dialog, 1, 10, nullptr); return TRUE;
            case WM_CLOSE:
                ++closes;
                // The state of the window is looked at from a second timer and not here, because
                // something that closes the dialog after WM_CLOSE has been handled would be
                // missed.
                SetTimer(dialog, 2, 10, nullptr);
                return TRUE;
            case WM_TIMER:
                // wParam is the id of the timer that fired, so this stops either one and each step
                // runs once.
                KillTimer(dialog, static_cast<UINT>(wParam));
                if (wParam == 1) {
                    row.request(dialog);
                } else {
                    openAfter = WidgetOf(dialog)->isVisible();
                    EndDialog(dialog, 3);
                }
                return TRUE;
            }
            return FALSE;
        };
        EXPECT_EQ(RunDialog("#1"), 3);
        EXPECT_EQ(closes, 1);
        EXPECT_TRUE(openAfter);
    }
}

// A box without a parent, with the stop icon and one button, and not modal: the status
// window and its timers go on meanwhile.
TEST_F(DesktopWindows, MessageBoxIsANonModalStopBoxWithOneButton) {
    int ticksDuringBox = 0;
    bool inBox = false;
    bool done = false;
    int16_t answer = 0;
    g_outer = [&](HWND dialog, UINT message, WPARAM, LPARAM) -> BOOL {
        if (message == WM_INITDIALOG) SetTimer(dialog, 1, 10, nullptr);
        if (message != WM_TIMER || done) return FALSE;
        // MessageBox blocks inside the first tick, and later ticks enter the handler again while
        // inBox is set. Were the box to stop the dialog's timers, nothing would press its button
        // and the watchdog would step in.
        if (!inBox) {
            inBox = true;
            answer = MessageBox(nullptr, "Failed to initialize port!", "Trouble", MB_ICONSTOP);
            inBox = false;
            done = true;
            EndDialog(dialog, 0);
            return FALSE;
        }
        // Three ticks are let through before the box is touched, as proof that the dialog goes on
        // working while it is open.
        if (++ticksDuringBox < 3) return FALSE;
        QMessageBox* box = OpenMessageBox();
        if (box == nullptr) return FALSE;
        EXPECT_EQ(box->parentWidget(), nullptr);
        EXPECT_EQ(box->icon(), QMessageBox::Critical);
        EXPECT_EQ(box->buttons().size(), 1);
        EXPECT_EQ(box->windowModality(), Qt::NonModal);
        box->button(QMessageBox::Ok)->click();
        return FALSE;
    };
    RunDialog("#1");
    EXPECT_EQ(answer, IDOK);
    EXPECT_GE(ticksDuringBox, 3);
    EXPECT_EQ(OpenMessageBox(), nullptr);
}

// The reason reported before a box is shown below its text, as plain text, and a screen
// reader gets both.
TEST_F(DesktopWindows, MessageBoxShowsTheReasonBelowItsTextToEyesAndScreenReaders) {
    // The text has an opening tag and a dash that is not ASCII, so it comes back unchanged only if
    // it is read as UTF-8 and not as markup.
    const QString reason =
        "COM1 (/dev/<b>ttyUSB0): Permission denied — is your user in the "
        "dialout group?";
    QString informative, description, accessibleText, shownAs;
    // MessageBox does not return until it is answered, so the checks are queued beforehand and run
    // in its event loop.
    QTimer::singleShot(20, [&] {
        QMessageBox* box = OpenMessageBox();
        ASSERT_NE(box, nullptr);
        informative = box->informativeText();
        description = box->accessibleDescription();
        if (QAccessibleInterface* a = QAccessible::queryAccessibleInterface(box))
            accessibleText = a->text(QAccessible::Description);
        // Goes beyond the box's properties to the label on the screen: it has to be visible and
        // set to plain text, or shownAs stays empty and the last check fails.
        for (QLabel* label : box->findChildren<QLabel*>())
            if (label->text() == reason && label->isVisible() &&
                label->textFormat() == Qt::PlainText)
                shownAs = label->text();
        EXPECT_EQ(box->text(), "Failed to initialize port!");
        box->button(QMessageBox::Ok)->click();
    });
    // Has to come before MessageBox, which picks the reason up. The bytes from toUtf8() live only
    // until the end of this statement.
    ReportReason(reason.toUtf8().constData());
    EXPECT_EQ(MessageBox(nullptr, "Failed to initialize port!", "Trouble", MB_ICONSTOP), IDOK);
    EXPECT_EQ(informative, reason);
    EXPECT_EQ(description, reason);
    EXPECT_EQ(accessibleText, reason);
    EXPECT_EQ(shownAs, reason);
}

// Before the status window exists a start-up message box is all there is to close.
TEST_F(DesktopWindows, SignalWithoutAWindowEndsTheMessageBox) {
    ASSERT_TRUE(desktop::CloseOnSignals());
    QTimer::singleShot(20, [] { std::raise(SIGTERM); });
    // The answer 0 differs from IDOK, so a caller can tell a box ended by a signal from one the
    // user confirmed.
    EXPECT_EQ(MessageBox(nullptr, "Session file demo.ini is not present!", "Trouble", MB_ICONSTOP),
              0);
    EXPECT_EQ(OpenMessageBox(), nullptr);
}

TEST_F(DesktopWindows, WindowRectanglesAreScreenPixelsUsedAsGiven) {
    RECT desktop;
    GetWindowRect(GetDesktopWindow(), &desktop);
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    // The right and bottom edges of a RECT lie just outside the area, so plain differences give
    // the width and height.
    EXPECT_EQ(QRect(desktop.left, desktop.top, desktop.right - desktop.left,
                    desktop.bottom - desktop.top),
              screen);

    g_outer = [&](HWND dialog, UINT message, WPARAM, LPARAM) -> BOOL {
        QWidget* window = WidgetOf(dialog);
        if (message == WM_INITDIALOG) {
            RECT r;
            GetWindowRect(dialog, &r);
            // Before the window is shown its rectangle has the size of the client area; once
            // shown, as checked further down, it includes the frame.
            EXPECT_EQ(QSize(r.right - r.left, r.bottom - r.top), window->size());
            // A position left of the screen and far down is chosen on purpose: it has to come back
            // as given, not moved to where the window would be visible.
            SetWindowPos(dialog, nullptr, -40, 3000, r.right - r.left, r.bottom - r.top, 0);
            SetTimer(dialog, 1, 10, nullptr);
            return TRUE;
        }
        if (message != WM_TIMER) return FALSE;
        KillTimer(dialog, 1);
        RECT shown;
        GetWindowRect(dialog, &shown);
        EXPECT_EQ(shown.left, -40);
        EXPECT_EQ(shown.top, 3000);
        EXPECT_EQ(QSize(shown.right - shown.left, shown.bottom - shown.top),
                  window->frameGeometry().size());
        // The frame's size handed back (as the status window does) keeps the size.
        const QSize client = window->size();
        // The size passed in includes the frame, so the frame has to be taken off again. Otherwise
        // the window would grow by its frame each time a caller moved it with the size it had just
        // read.
        SetWindowPos(dialog, nullptr, 10, 20, shown.right - shown.left, shown.bottom - shown.top,
                     0);
        EXPECT_EQ(window->size(), client);
        EXPECT_EQ(window->frameGeometry().topLeft(), QPoint(10, 20));
        EndDialog(dialog, 0);
        return FALSE;
    };
    RunDialog("#1");
}

TEST_F(DesktopWindows, ClassIconComesFromTheModulesXpm) {
    g_outer = [&](HWND dialog, UINT message, WPARAM, LPARAM) -> BOOL {
        if (message != WM_INITDIALOG) return FALSE;
        SetClassLong(dialog, GCW_HICON, LoadIcon(&MODULE, "#6"));
        // The size of 2 by 2 identifies the picture as the one from ICON_XPM, where a mere check
        // for some icon would also accept a default.
        EXPECT_TRUE(WidgetOf(dialog)->windowIcon().availableSizes().contains(QSize(2, 2)));
        // Setting the class icon reaches the application's icon too, not only this dialog's.
        EXPECT_FALSE(QApplication::windowIcon().isNull());
        EndDialog(dialog, 0);
        return FALSE;
    };
    RunDialog("#1");
}

}   // namespace
