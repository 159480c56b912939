// Desktop build: dialogs built from their templates (see platform/resources.h for the
// templates, platform/windows.h for the rules).
#include "platform/desktop/dialog_build.h"

#include <QApplication>
#include <QCloseEvent>
#include <QFontMetrics>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QWindow>

#include <vector>

#include "platform/desktop/controls.h"
#include "platform/desktop/edit_wipe.h"
#include "platform/windows.h"

namespace desktop {
namespace {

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

}   // namespace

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
    PlaceDialog(dialog.get(), origin + frame.topLeft());

    if (owner != nullptr && owner->windowHandle() != nullptr) {
        widget->winId();
        widget->windowHandle()->setTransientParent(owner->windowHandle());
    }

    Register(dialog.get());
    return dialog;
}

bool PositionsKnown() {
    return !QGuiApplication::platformName().startsWith(QLatin1String("wayland"));
}

void PlaceDialog(WindowObject* dialog, const QPoint& at) {
    dialog->placed = at;
    dialog->widget->move(at);
}

WindowObject* FirstTabStop(WindowObject* dialog) {
    for (const auto& control : dialog->controls)
        if (control->style & WS_TABSTOP) return control.get();
    return nullptr;
}

}   // namespace desktop
