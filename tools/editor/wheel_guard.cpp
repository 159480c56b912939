#include "tools/editor/wheel_guard.h"

#include <QCoreApplication>
#include <QEvent>
#include <QWidget>

namespace {

class WheelGuard : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() != QEvent::Wheel) return false;
        const auto* field = qobject_cast<QWidget*>(watched);
        if (!field || field->hasFocus()) return false;
        // Kept from the box, and left unaccepted, so that the application hands it on to
        // the box's parents: the page's scroll area.
        event->ignore();
        return true;
    }
};

}   // namespace

void GuardFromPassingWheel(QWidget* field) {
    // One filter for every box, kept with the application.
    static WheelGuard* guard = new WheelGuard(QCoreApplication::instance());
    field->setFocusPolicy(Qt::StrongFocus);
    field->installEventFilter(guard);
}
