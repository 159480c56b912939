// Desktop build of the window services on Qt 6 Widgets (see platform/windows.h for the
// rules, platform/desktop/window_object.h for the handles and the text encoding, and
// platform/desktop/modal_loop.h for the nested loops).
#include "platform/windows.h"

#include <QApplication>
#include <QCloseEvent>
#include <QEventLoop>
#include <QFontMetrics>
#include <QGroupBox>
#include <QIcon>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPixmap>
#include <QPointer>
#include <QProxyStyle>
#include <QPushButton>
#include <QScreen>
#include <QSignalBlocker>
#include <QStyleFactory>
#include <QTimer>
#include <QWindow>

#include <string.h>   // explicit_bzero

#include <algorithm>
#include <cstring>
#include <map>
#include <memory>
#include <utility>
#include <vector>

#include "platform/common/trace.h"
#include "platform/desktop/display_loss.h"
#include "platform/desktop/modal_loop.h"
#include "platform/desktop/window_object.h"

using namespace desktop;

namespace {

// ---- Texts -------------------------------------------------------------------------

QString FromProgram(const char* text) {
    if (text == nullptr) return {};
    QByteArrayView bytes(text);
    return bytes.isValidUtf8() ? QString::fromUtf8(bytes) : QString::fromLatin1(bytes);
}

// A screen reader should say "Quit", not "ampersand Quit".
QString WithoutMnemonic(const QString& text) {
    QString out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i] == u'&' && i + 1 < text.size())
            ++i;
        else if (text[i] == u'&')
            continue;
        out += text[i];
    }
    return out;
}

int16_t Clamp16(int value) { return static_cast<int16_t>(std::clamp(value, -32768, 32767)); }

// A Wayland client neither places its windows nor learns where the compositor put them:
// Qt reports every window at the top-left corner, less its decoration. There the
// position a dialog was given stands for its position, so that the one remembered in
// the session file survives a close unchanged.
bool PositionsKnown() {
    return !QGuiApplication::platformName().startsWith(QLatin1String("wayland"));
}

void MoveDialog(WindowObject* dialog, const QPoint& at) {
    dialog->placed = at;
    dialog->widget->move(at);
}

void PrepareApplication() {
    // A message box closed before any window is shown must not end the application.
    QApplication::setQuitOnLastWindowClosed(false);
}

// ---- Timers ------------------------------------------------------------------------

struct TimerEntry {
    QTimer* timer;   // a child of the dialog's widget
    uint64_t serial;
    bool pending;
};

std::map<std::pair<WindowObject*, UINT>, TimerEntry> g_timers;
uint64_t g_timerSerial = 0;

void DeliverTimer(WindowObject* window, UINT id, uint64_t serial) {
    auto it = g_timers.find({window, id});
    if (it == g_timers.end() || it->second.serial != serial) return;
    it->second.pending = false;
    Deliver(window, WM_TIMER, id, 0);
}

// Qt never re-delivers a timer while its own handler is still running, and a handler that
// opens a modal wait runs for as long as the wait. So an expiry only posts the WM_TIMER,
// which is delivered from the event queue, where nesting is allowed. At most one expiry
// of a timer is waiting at a time, as the platform's WM_TIMER is never queued twice.
void OnExpiry(WindowObject* window, UINT id, uint64_t serial) {
    auto it = g_timers.find({window, id});
    if (it == g_timers.end() || it->second.serial != serial || it->second.pending) return;
    it->second.pending = true;
    QMetaObject::invokeMethod(
        window->widget, [window, id, serial] { DeliverTimer(window, id, serial); },
        Qt::QueuedConnection);
}

void KillTimersOf(WindowObject* window) {
    for (auto it = g_timers.begin(); it != g_timers.end();) {
        if (it->first.first == window) {
            delete it->second.timer;
            it = g_timers.erase(it);
        } else {
            ++it;
        }
    }
}

// ---- Controls ----------------------------------------------------------------------

// The edit's password character comes from the style; this one answers with the
// program's character and shows no last-typed character in clear.
class MaskStyle final : public QProxyStyle {
public:
    explicit MaskStyle(QChar mask)
        : QProxyStyle(QStyleFactory::create(QApplication::style()->name())), mask_(mask) {}

    int styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                  QStyleHintReturn* returnData) const override {
        if (hint == SH_LineEdit_PasswordCharacter) return mask_.unicode();
        if (hint == SH_LineEdit_PasswordMaskDelay) return 0;
        return QProxyStyle::styleHint(hint, option, widget, returnData);
    }

private:
    QChar mask_;
};

void SetControlText(WindowObject* control, const QString& text) {
    QWidget* w = control->widget;
    if (auto* label = qobject_cast<QLabel*>(w)) {
        label->setText(text);
        label->setAccessibleName(text);
    } else if (auto* button = qobject_cast<QPushButton*>(w)) {
        button->setText(text);
        button->setAccessibleName(WithoutMnemonic(text));
    } else if (auto* group = qobject_cast<QGroupBox*>(w)) {
        group->setTitle(text);
        group->setAccessibleName(WithoutMnemonic(text));
    } else if (auto* edit = qobject_cast<QLineEdit*>(w)) {
        edit->setText(text);
    }
}

LRESULT SetPasswordChar(WindowObject* control, QLineEdit* edit, WPARAM c) {
    if (c == 0) {
        edit->setEchoMode(QLineEdit::Normal);
        edit->setStyle(nullptr);
        control->maskStyle.reset();
        return 0;
    }
    // A Latin-1 character, as the program's texts are single bytes.
    auto style = std::make_unique<MaskStyle>(QChar(static_cast<char16_t>(c & 0xFF)));
    edit->setStyle(style.get());
    // Password mode is also what refuses copy, cut and drag of the masked text.
    edit->setEchoMode(QLineEdit::Password);
    control->maskStyle = std::move(style);
    return 0;
}

// The buffer's first 16-bit word is the most bytes to copy. The text goes out as UTF-8
// and a cut never splits a character, so a cut of an ASCII answer is exactly that many
// characters and a longer character is left out whole.
LRESULT GetLine(QLineEdit* edit, LPARAM lParam) {
    auto* buffer = reinterpret_cast<char*>(lParam);
    if (buffer == nullptr) return 0;
    WORD most;
    std::memcpy(&most, buffer, sizeof most);
    QByteArray bytes = edit->text().toUtf8();
    qsizetype n = std::min<qsizetype>(most, bytes.size());
    if (n < bytes.size())
        while (n > 0 && (static_cast<uint8_t>(bytes[n]) & 0xC0) == 0x80) --n;
    std::memcpy(buffer, bytes.constData(), static_cast<size_t>(n));
    // The answer is a password as a rule: this copy must not stay behind in freed memory.
    explicit_bzero(bytes.data(), static_cast<size_t>(bytes.size()));
    return n;
}

// The undo history keeps every character typed, also in password mode, where it cannot be
// used, and a history that grows leaves its old storage behind in freed memory with the
// characters in it. So a masked edit's history is emptied after each edit by the user,
// through setText with the same text, which keeps the text's storage and the history's;
// the history then never holds more than one edit, and a later edit overwrites it. Each
// edit adds at most one entry per character it removes (no more than the longest text so
// far) and inserts, and two more (a separator, a selection): the bound tells WipeEdit how
// far to overwrite at the end.
void CountEdits(WindowObject* control, QLineEdit* edit) {
    control->editLongest = edit->text().size();
    QObject::connect(edit, &QLineEdit::textChanged, edit, [control](const QString& text) {
        control->editLongest = std::max(control->editLongest, text.size());
    });
    QObject::connect(edit, &QLineEdit::textEdited, edit, [control, edit](const QString& text) {
        control->editLongest = std::max(control->editLongest, text.size());
        const auto entries = static_cast<size_t>(control->editLongest + text.size() + 2);
        if (edit->echoMode() == QLineEdit::Normal) {
            control->editHistory += entries;
            return;
        }
        control->editHistory = std::max(control->editHistory, entries);
        const int cursor = edit->cursorPosition();
        const QSignalBlocker quiet(edit);
        edit->setText(text);
        edit->setCursorPosition(cursor);
    });
}

// A typed answer must not outlive its dialog in memory. text() shares the edit's own
// buffer, so its characters are overwritten where they lie. setText empties the undo
// history but keeps its storage: as many characters inserted afterwards overwrite its
// entries one by one, and only then is everything released.
void WipeEdit(WindowObject* control, QLineEdit* edit) {
    const QSignalBlocker quiet(edit);
    {
        const QString text = edit->text();
        if (!text.isEmpty())
            explicit_bzero(const_cast<QChar*>(text.constData()),
                           static_cast<size_t>(text.size()) * sizeof(QChar));
    }
    edit->setText(QString());
    // The history cannot hold more entries than the edit takes characters in one insert.
    const auto filler = static_cast<qsizetype>(
        std::min<size_t>(control->editHistory, static_cast<size_t>(edit->maxLength())));
    if (filler > 0) {
        edit->insert(QString(filler, u' '));
        edit->setText(QString());
    }
    control->editHistory = 0;
}

void WipeEdits(WindowObject* dialog) {
    for (const auto& control : dialog->controls)
        if (auto* edit = qobject_cast<QLineEdit*>(control->widget.data()))
            WipeEdit(control.get(), edit);
}

LRESULT ControlMessage(WindowObject* control, UINT message, WPARAM wParam, LPARAM lParam) {
    auto* edit = qobject_cast<QLineEdit*>(control->widget.data());
    if (edit == nullptr) return 0;
    if (message == EM_SETPASSWORDCHAR) return SetPasswordChar(control, edit, wParam);
    if (message == EM_GETLINE) return GetLine(edit, lParam);
    return 0;
}

// ---- Dialogs -----------------------------------------------------------------------

// Keys and close requests become the dialog procedure's messages; nothing closes on its
// own, which is why this is a plain widget and not a QDialog.
class DialogWidget final : public QWidget {
public:
    DialogWidget(WindowObject* dialog, Qt::WindowFlags flags)
        : QWidget(nullptr, flags), dialog_(dialog) {}

protected:
    void keyPressEvent(QKeyEvent* event) override {
        switch (event->key()) {
        case Qt::Key_Return:
        case Qt::Key_Enter:
            event->accept();
            Deliver(dialog_, WM_COMMAND, IDOK, 0);
            return;
        case Qt::Key_Escape:
            event->accept();
            Deliver(dialog_, WM_COMMAND, IDCANCEL, 0);
            return;
        default: QWidget::keyPressEvent(event);
        }
    }

    void closeEvent(QCloseEvent* event) override {
        // The procedure decides: the status window saves and hangs up before it ends.
        event->ignore();
        Deliver(dialog_, WM_CLOSE, 0, 0);
    }

private:
    WindowObject* dialog_;
};

struct DialogUnits {
    int baseX;
    int baseY;

    QRect Rect(int x, int y, int cx, int cy) const {
        return {x * baseX / 4, y * baseY / 8, cx * baseX / 4, cy * baseY / 8};
    }
};

Qt::Alignment LabelAlignment(uint32_t style) {
    constexpr uint32_t CENTER = 0x0001u;
    switch (style & 0x0003u) {
    case SS_RIGHT: return Qt::AlignRight | Qt::AlignTop;
    case CENTER: return Qt::AlignHCenter | Qt::AlignTop;
    default: return Qt::AlignLeft | Qt::AlignTop;
    }
}

// Templates put a group box's frame line through the middle of its title, half a line
// below the box's top; Fusion puts the title above the line, where it runs into the
// controls of the box's first row.
QString GroupBoxSheet(const DialogUnits& units) {
    return QStringLiteral(
               "QGroupBox { border: 1px solid palette(mid); border-radius: 2px;"
               " margin-top: %1px; }"
               "QGroupBox::title { subcontrol-origin: margin; subcontrol-position: top left;"
               " left: %2px; padding: 0 1px; color: palette(window-text); }")
        .arg(units.baseY / 2)
        .arg(units.baseX);
}

QWidget* MakeControl(WindowObject* control, const DialogItem& item, DialogWidget* parent,
                     const QString& caption, const DialogUnits& units) {
    const QString text = FromProgram(item.text);
    const Qt::FocusPolicy focus = (item.style & WS_TABSTOP) ? Qt::StrongFocus : Qt::ClickFocus;
    QWidget* w = nullptr;
    switch (item.kind) {
    case ControlKind::GroupBox: {
        auto* group = new QGroupBox(text, parent);
        group->setFocusPolicy(Qt::NoFocus);
        group->setStyleSheet(GroupBoxSheet(units));
        group->setAccessibleName(WithoutMnemonic(text));
        w = group;
        break;
    }
    case ControlKind::PushButton: {
        auto* button = new QPushButton(text, parent);
        // Enter belongs to the dialog (IDOK), never to a default button.
        button->setAutoDefault(false);
        button->setDefault(false);
        button->setFocusPolicy(focus);
        button->setAccessibleName(WithoutMnemonic(text));
        WindowObject* dialog = control->dialog;
        const WPARAM id = static_cast<WPARAM>(item.id);
        QObject::connect(button, &QPushButton::clicked, parent,
                         [dialog, id] { Deliver(dialog, WM_COMMAND, id, 0); });
        w = button;
        break;
    }
    case ControlKind::Label: {
        auto* label = new QLabel(parent);
        // A host name with "<b>" in it is a name, not markup.
        label->setTextFormat(Qt::PlainText);
        label->setWordWrap(false);
        label->setAlignment(LabelAlignment(item.style));
        label->setText(text);
        label->setAccessibleName(text);
        w = label;
        break;
    }
    case ControlKind::Edit: {
        auto* edit = new QLineEdit(parent);
        edit->setFrame((item.style & WS_BORDER) != 0);
        edit->setFocusPolicy(focus);
        edit->setText(text);
        CountEdits(control, edit);
        // The prompt's field has no label of its own; its dialog's caption names it.
        edit->setAccessibleName(caption);
        w = edit;
        break;
    }
    }
    if ((item.style & WS_VISIBLE) == 0) w->hide();
    return w;
}

Qt::WindowFlags FrameFlags(uint32_t style, bool owned) {
    // An owned dialog stays above its owner; the status window is an ordinary window, so
    // that every desktop lets it be minimised and shows it in the task bar.
    Qt::WindowFlags flags = owned ? Qt::Dialog : Qt::Window;
    flags |= Qt::CustomizeWindowHint;
    if ((style & WS_CAPTION) == WS_CAPTION) flags |= Qt::WindowTitleHint;
    if (style & WS_SYSMENU) flags |= Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint;
    if (style & WS_MINIMIZEBOX) flags |= Qt::WindowMinimizeButtonHint;
    return flags;
}

QFont DialogFont(const DialogTemplate& t) {
    if ((t.style & DS_SETFONT) == 0 || t.font == nullptr) return QApplication::font();
    QFont font(QString::fromLatin1(t.font), t.pointSize);
    font.setStyleHint(QFont::SansSerif);
    return font;
}

std::unique_ptr<WindowObject> BuildDialog(const DialogTemplate& t, QWidget* owner,
                                          FARPROC procedure) {
    auto dialog = std::make_unique<WindowObject>();
    dialog->kind = WindowObject::Kind::Dialog;
    dialog->procedure = procedure;
    dialog->owned = owner != nullptr;
    dialog->dialog = dialog.get();

    auto* widget = new DialogWidget(dialog.get(), FrameFlags(t.style, owner != nullptr));
    dialog->widget = widget;
    const QString caption = FromProgram(t.caption);
    widget->setWindowTitle(caption);
    widget->setFont(DialogFont(t));
    const QFontMetrics metrics(widget->font(), widget);
    const DialogUnits units{metrics.averageCharWidth(), metrics.height()};

    std::vector<QGroupBox*> groups;
    for (int16_t i = 0; i < t.count; ++i) {
        const DialogItem& item = t.items[i];
        auto control = std::make_unique<WindowObject>();
        control->kind = WindowObject::Kind::Control;
        control->dialog = dialog.get();
        control->id = item.id;
        control->control = item.kind;
        control->style = item.style;
        QWidget* w = MakeControl(control.get(), item, widget, caption, units);
        w->setGeometry(units.Rect(item.x, item.y, item.cx, item.cy));
        if (auto* group = qobject_cast<QGroupBox*>(w)) groups.push_back(group);
        control->widget = w;
        dialog->controls.push_back(std::move(control));
    }
    // A group box frames controls that are its siblings; it must not paint over them.
    for (QGroupBox* group : groups) group->lower();

    const QRect frame = units.Rect(t.x, t.y, t.cx, t.cy);
    widget->setFixedSize(frame.size());
    // Without an owner the template's position is on the screen; with one, it is from
    // the owner's client area, as the platform places dialogs.
    const QPoint origin = owner != nullptr ? owner->mapToGlobal(QPoint(0, 0)) : QPoint(0, 0);
    MoveDialog(dialog.get(), origin + frame.topLeft());

    if (owner != nullptr && owner->windowHandle() != nullptr) {
        widget->winId();
        widget->windowHandle()->setTransientParent(owner->windowHandle());
    }

    Register(dialog.get());
    return dialog;
}

WindowObject* FirstTabStop(WindowObject* dialog) {
    for (const auto& control : dialog->controls)
        if (control->style & WS_TABSTOP) return control.get();
    return nullptr;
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

// ---- The services of platform/windows.h --------------------------------------------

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
    common::Trace("box", text != nullptr ? text : "");
    if (qApp == nullptr) return 0;
    PrepareApplication();
    QMessageBox box;
    box.setIcon(BoxIcon(style));
    box.setWindowTitle(caption != nullptr ? FromProgram(caption) : QStringLiteral("Error"));
    box.setTextFormat(Qt::PlainText);
    box.setText(FromProgram(text));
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

UINT SetTimer(HWND window, UINT id, UINT milliseconds, void*) {
    if (!IsDialog(window)) return 0;
    const int period = std::max<int>(milliseconds, 1);
    auto it = g_timers.find({window, id});
    if (it != g_timers.end()) {
        // Same period: untouched, so a re-armed tick keeps its phase.
        if (it->second.timer->interval() != period) it->second.timer->start(period);
        return id != 0 ? id : 1;
    }
    auto* timer = new QTimer(window->widget);
    timer->setTimerType(Qt::PreciseTimer);
    timer->setInterval(period);
    const uint64_t serial = ++g_timerSerial;
    QObject::connect(timer, &QTimer::timeout, timer,
                     [window, id, serial] { OnExpiry(window, id, serial); });
    g_timers.emplace(std::make_pair(window, id), TimerEntry{timer, serial, false});
    timer->start();
    return id != 0 ? id : 1;
}

BOOL KillTimer(HWND window, UINT id) {
    auto it = g_timers.find({window, id});
    if (it == g_timers.end()) return FALSE;
    // Safe even from the timer's own WM_TIMER: that is delivered from the dialog's event
    // queue, never from inside the QTimer.
    delete it->second.timer;
    g_timers.erase(it);
    return TRUE;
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
    if ((flags & NO_MOVE) == 0) MoveDialog(window, QPoint(x, y));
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
