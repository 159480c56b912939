// The desktop build's modal loops. Every running DialogBox and MessageBox is a nested
// QEventLoop with a frame on one stack, innermost last. A loop is left only through its
// frame, so that ending a dialog ends every loop opened inside it (an owner's end takes
// its prompt with it), and a close request reaches the right window.
#pragma once

#include <QEventLoop>
#include <QMessageBox>
#include <QPalette>
#include <QPointer>
#include <QWidget>

#include <cstddef>

#include "platform/desktop/window_object.h"

namespace desktop {

// One per running DialogBox or MessageBox, innermost last. A loop is left only through
// its frame, so that a dialog's end reaches every loop opened inside it.
struct ModalFrame {
    WindowObject* dialog = nullptr;
    QMessageBox* box = nullptr;
    QEventLoop loop;
    bool ended = false;
};

// Pushes a frame for its lifetime and runs its loop.
class FrameScope {
public:
    explicit FrameScope(ModalFrame& frame);
    ~FrameScope();
    FrameScope(const FrameScope&) = delete;
    FrameScope& operator=(const FrameScope&) = delete;

    void Run();

private:
    ModalFrame& frame_;
};

// Ends this frame and every frame opened inside it.
void EndFrame(const ModalFrame* frame);

// Ends the frame of this dialog and every frame inside it; false when the dialog has none.
bool EndFrameOf(const WindowObject* dialog);

// A signal asks the program to end, as a logout does: WM_CLOSE (lParam CLOSE_BY_SIGNAL)
// to the newest open dialog that has no owner; with no such dialog, the open message
// boxes are ended instead.
void RequestClose();

// The display is gone and the program ends when this returns: WM_ENDSESSION to the newest
// open dialog that has no owner, once. From then on no widget is touched.
void EndSession();

// While a dialog or message box runs, its owner takes no input; it gets it back after.
// The owner keeps its look, as on the platform: the status window behind the prompt goes
// on showing the call, and Qt would grey every field of a disabled widget.
class OwnerDisabled {
public:
    explicit OwnerDisabled(QWidget* owner) : owner_(owner) {
        if (owner_ == nullptr) return;
        wasEnabled_ = owner_->isEnabled();
        hadPalette_ = owner_->testAttribute(Qt::WA_SetPalette);
        saved_ = owner_->palette();
        QPalette look = saved_;
        for (int r = 0; r < QPalette::NColorRoles; ++r) {
            const auto role = static_cast<QPalette::ColorRole>(r);
            look.setBrush(QPalette::Disabled, role, saved_.brush(QPalette::Inactive, role));
        }
        owner_->setPalette(look);
        owner_->setEnabled(false);
    }
    ~OwnerDisabled() {
        if (owner_ == nullptr) return;
        owner_->setEnabled(wasEnabled_);
        owner_->setPalette(hadPalette_ ? saved_ : QPalette());
        if (owner_->isVisible()) owner_->activateWindow();
    }
    OwnerDisabled(const OwnerDisabled&) = delete;
    OwnerDisabled& operator=(const OwnerDisabled&) = delete;

private:
    QPointer<QWidget> owner_;
    bool wasEnabled_ = true;
    bool hadPalette_ = false;
    QPalette saved_;
};

}   // namespace desktop
