// Desktop build of the window services on Qt 6 Widgets: dialogs, message boxes and the
// window calls (see platform/windows.h for the rules, platform/desktop/window_object.h
// for the handles and the text encoding, and platform/desktop/modal_loop.h for the nested
// loops). The timers are in timers.cpp, the controls in controls.cpp, the building of a
// dialog from its template in dialog_build.cpp, the wiping of typed texts in
// edit_wipe.cpp.
#include "platform/windows.h"

#include <QApplication>
#include <QFontMetrics>
#include <QIcon>
#include <QLabel>
#include <QMessageBox>
#include <QPixmap>
#include <QScreen>
#include <QWindow>

#include <algorithm>
#include <memory>

#include "platform/common/reasons_held.h"
#include "platform/common/trace_log.h"
#include "platform/desktop/controls.h"
#include "platform/desktop/dialog_build.h"
#include "platform/desktop/display_loss.h"
#include "platform/desktop/edit_wipe.h"
#include "platform/desktop/modal_loop.h"
#include "platform/desktop/timers.h"
#include "platform/desktop/window_object.h"
#include "platform/trace_events.h"

using namespace desktop;

namespace {

int16_t Clamp16(int value) { return static_cast<int16_t>(std::clamp(value, -32768, 32767)); }

void PrepareApplication() {
    // A message box closed before any window is shown must not end the application.
    QApplication::setQuitOnLastWindowClosed(false);
}

QMessageBox::Icon BoxIcon(UINT style) {
    switch (style & 0x00F0u) {
    case MB_ICONSTOP: return QMessageBox::Critical;
    case 0x0020u: return QMessageBox::Question;
    case 0x0030u: return QMessageBox::Warning;
    case 0x0040u: return QMessageBox::Information;
    default: return QMessageBox::NoIcon;
    }
}

}   // namespace

int16_t DialogBox(HINSTANCE instance, const char* templateName, HWND owner, FARPROC proc) {
    const DialogTemplate* t = FindDialogTemplate(instance, templateName);
    if (t == nullptr || qApp == nullptr) return -1;
    PrepareApplication();

    QWidget* ownerWidget = TopLevelOf(owner);
    std::unique_ptr<WindowObject> dialog = BuildDialog(*t, ownerWidget, proc);
    WindowObject* hwnd = dialog.get();
    ModalFrame frame;
    frame.dialog = hwnd;
    dialog->result = -1;   // the result when an owner's end takes this dialog with it
    {
        FrameScope scope(frame);
        WindowObject* first = FirstTabStop(hwnd);
        BOOL setFocus = TRUE;
        if (proc != nullptr)
            setFocus = proc(hwnd, WM_INITDIALOG, first ? static_cast<WPARAM>(first->id) : 0, 0);
        // TRUE asks for the focus on the first tab stop; FALSE: the procedure has set it.
        if (setFocus && first != nullptr && first->widget)
            first->widget->setFocus(Qt::OtherFocusReason);
        OwnerDisabled disabled(ownerWidget);
        if (!frame.ended && !hwnd->widget->isVisible()) {
            hwnd->widget->show();
            // A new dialog is the active window, also where no window manager decides so
            // (a bare X server): its keys and mnemonics work at once.
            hwnd->widget->activateWindow();
        }
        if (!hwnd->owned) EndSessionOnDisplayLoss();
        scope.Run();
        hwnd->widget->hide();
        KillTimersOf(hwnd);
    }
    WipeEdits(hwnd);
    const int16_t result = hwnd->result;
    Unregister(hwnd);
    dialog.reset();
    return result;
}

void EndDialog(HWND dialog, int16_t result) {
    if (!IsDialog(dialog)) return;
    dialog->result = result;
    if (!EndFrameOf(dialog)) {
        dialog->ended = true;
        dialog->widget->hide();
    }
}

int16_t MessageBox(HWND owner, const char* text, const char* caption, UINT style) {
    common::Trace(TRACE_BOX, text != nullptr ? text : "");
    if (qApp == nullptr) return 0;
    PrepareApplication();
    QMessageBox box;
    box.setIcon(BoxIcon(style));
    box.setWindowTitle(caption != nullptr ? FromProgram(caption) : QStringLiteral("Error"));
    box.setTextFormat(Qt::PlainText);
    box.setText(FromProgram(text));
    // Why it failed, as standard error has it, below the program's own text; a screen
    // reader reads both (the box's description, and the label that shows it).
    if (const std::string reason = common::TakeReason(text); !reason.empty()) {
        box.setInformativeText(FromProgram(reason.c_str()));
        box.setAccessibleDescription(FromProgram(reason.c_str()));
        // A path with "<b>" in it is a path, not markup. The box is as wide as its own
        // short text; the reason gets lines of up to 60 characters.
        if (auto* label = box.findChild<QLabel*>(QStringLiteral("qt_msgbox_informativelabel"))) {
            label->setTextFormat(Qt::PlainText);
            const QFontMetrics metrics(label->font());
            label->setMinimumWidth(std::min(metrics.horizontalAdvance(label->text()) + 1,
                                            metrics.averageCharWidth() * 60));
        }
    }
    box.setStandardButtons(QMessageBox::Ok);
    // Not exec(): that would make the box application-modal, and the status window and
    // its timers must go on while a box is open.
    box.setWindowModality(Qt::NonModal);

    QWidget* ownerWidget = TopLevelOf(owner);
    if (ownerWidget != nullptr && ownerWidget->windowHandle() != nullptr) {
        box.winId();
        box.windowHandle()->setTransientParent(ownerWidget->windowHandle());
    }
    ModalFrame frame;
    frame.box = &box;
    bool dismissed = false;
    QObject::connect(&box, &QDialog::finished, &box, [&frame, &dismissed] {
        if (frame.ended) return;
        dismissed = true;
        EndFrame(&frame);
    });
    {
        FrameScope scope(frame);
        OwnerDisabled disabled(ownerWidget);
        box.show();
        box.activateWindow();
        scope.Run();
        box.hide();
    }
    return dismissed ? IDOK : 0;
}

LRESULT SendMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (IsDialog(window)) return CallProcedure(window, message, wParam, lParam);
    if (IsControl(window)) return ControlMessage(window, message, wParam, lParam);
    return 0;
}

LRESULT SendDlgItemMessage(HWND dialog, int id, UINT message, WPARAM wParam, LPARAM lParam) {
    HWND control = GetDlgItem(dialog, id);
    return control != nullptr ? SendMessage(control, message, wParam, lParam) : 0;
}

void SetDlgItemText(HWND dialog, int id, const char* text) {
    HWND control = GetDlgItem(dialog, id);
    if (control != nullptr) SetControlText(control, FromProgram(text));
    if (control != nullptr && text != nullptr) common::TraceField(id, text);
}

void SetDlgItemInt(HWND dialog, int id, UINT value, BOOL isSigned) {
    const QString text = isSigned ? QString::number(static_cast<int16_t>(value))
                                  : QString::number(static_cast<uint16_t>(value));
    HWND control = GetDlgItem(dialog, id);
    if (control != nullptr) SetControlText(control, text);
    if (control != nullptr) common::TraceField(id, text.toStdString());
}

void SetDlgItemAccessibleName(HWND dialog, int id, const char* name) {
    if (QWidget* w = WidgetOf(GetDlgItem(dialog, id)); w != nullptr && name != nullptr)
        w->setAccessibleName(FromProgram(name));
}

void SetWindowText(HWND window, const char* text) {
    // The desktop shows the title also for the minimised window.
    if (IsDialog(window))
        window->widget->setWindowTitle(FromProgram(text));
    else if (IsControl(window))
        SetControlText(window, FromProgram(text));
}

void GetWindowRect(HWND window, RECT* rect) {
    if (rect == nullptr) return;
    QRect r;
    if (window == DesktopObject()) {
        if (QScreen* screen = QGuiApplication::primaryScreen()) r = screen->geometry();
    } else if (IsDialog(window)) {
        r = window->widget->frameGeometry();
        if (!PositionsKnown()) r.moveTopLeft(window->placed);
    } else if (IsControl(window)) {
        r = QRect(window->widget->mapToGlobal(QPoint(0, 0)), window->widget->size());
    }
    rect->left = Clamp16(r.x());
    rect->top = Clamp16(r.y());
    rect->right = Clamp16(r.x() + r.width());
    rect->bottom = Clamp16(r.y() + r.height());
}

BOOL SetWindowPos(HWND window, HWND, int x, int y, int cx, int cy, UINT flags) {
    constexpr UINT NO_SIZE = 0x0001u;
    constexpr UINT NO_MOVE = 0x0002u;
    constexpr UINT NO_Z_ORDER = 0x0004u;
    if (IsControl(window)) {
        QWidget* w = window->widget;
        const QPoint at = (flags & NO_MOVE) ? w->pos() : QPoint(x, y);
        const QSize size = (flags & NO_SIZE) ? w->size() : QSize(std::max(cx, 0), std::max(cy, 0));
        w->setGeometry(QRect(at, size));
        return TRUE;
    }
    if (!IsDialog(window)) return FALSE;
    QWidget* w = window->widget;
    if ((flags & NO_SIZE) == 0) {
        // cx and cy are the frame's size, as GetWindowRect reports it.
        const QSize frameExtra = w->frameGeometry().size() - w->size();
        const QSize client(std::max(cx - frameExtra.width(), 0),
                           std::max(cy - frameExtra.height(), 0));
        if (client != w->size()) w->setFixedSize(client);
    }
    // Used as given: a remembered position beyond the screen's edge stays there.
    if ((flags & NO_MOVE) == 0) PlaceDialog(window, QPoint(x, y));
    if ((flags & NO_Z_ORDER) == 0) w->raise();
    return TRUE;
}

HWND GetDesktopWindow() { return DesktopObject(); }

BOOL CloseWindow(HWND window) {
    if (!IsDialog(window)) return FALSE;
    window->widget->showMinimized();
    return TRUE;
}

BOOL IsIconic(HWND window) {
    return IsDialog(window) && window->widget->isMinimized() ? TRUE : FALSE;
}

HICON LoadIcon(HINSTANCE instance, const char* name) { return FindIcon(instance, name); }

// The old value cannot be handed back: a 32-bit LONG does not hold a pointer.
LONG SetClassLong(HWND window, int index, HICON icon) {
    if (index != GCW_HICON || !IsDialog(window)) return 0;
    QIcon image;
    if (icon != nullptr && icon->xpm != nullptr) image = QIcon(QPixmap(icon->xpm));
    window->widget->setWindowIcon(image);
    // The icon belongs to the dialogs' class, so every window of the program shows it.
    QApplication::setWindowIcon(image);
    return 0;
}

HWND GetDlgItem(HWND dialog, int id) {
    if (!IsDialog(dialog)) return nullptr;
    for (const auto& control : dialog->controls)
        if (control->id == static_cast<int16_t>(id)) return control.get();
    return nullptr;
}

HWND SetFocus(HWND window) {
    QWidget* previous = QApplication::focusWidget();
    if (previous == nullptr && IsLive(window) && window->widget)
        previous = window->widget->window()->focusWidget();
    HWND before = ObjectOf(previous);
    if (window == nullptr) {
        if (QWidget* current = QApplication::focusWidget()) current->clearFocus();
    } else if (IsControl(window) || IsDialog(window)) {
        window->widget->setFocus(Qt::OtherFocusReason);
    }
    return before;
}

void ShowCaret(HWND window) {
    // Qt draws an edit's cursor whenever the edit has the focus.
    if (IsControl(window) && !window->widget->hasFocus())
        window->widget->setFocus(Qt::OtherFocusReason);
}

FARPROC MakeProcInstance(FARPROC procedure, HINSTANCE) { return procedure; }

void FreeProcInstance(FARPROC) {}

BOOL Ctl3dRegister(HINSTANCE) { return TRUE; }

// The 3-D look, on Linux: one style for every dialog and message box, whatever the
// desktop's theme, so the windows look alike everywhere.
BOOL Ctl3dAutoSubclass(HINSTANCE) {
    if (qApp != nullptr) QApplication::setStyle(QStringLiteral("Fusion"));
    return TRUE;
}

BOOL Ctl3dUnregister(HINSTANCE) { return TRUE; }
