#include "platform/desktop/modal_loop.h"

#include <algorithm>
#include <vector>

#include "platform/reason.h"

namespace desktop {
namespace {

std::vector<ModalFrame*> g_frames;
bool g_sessionEnding = false;

void EndFramesFrom(size_t index) {
    for (size_t j = g_frames.size(); j > index; --j) {
        ModalFrame* frame = g_frames[j - 1];
        if (frame->ended) continue;
        frame->ended = true;
        // At the session's end the toolkit's display connection is already broken.
        if (frame->dialog != nullptr) {
            frame->dialog->ended = true;
            if (frame->dialog->widget && !g_sessionEnding) frame->dialog->widget->hide();
        }
        if (frame->box != nullptr && !g_sessionEnding) frame->box->hide();
        // exit() takes effect when control is back in that loop, that is after the
        // message now being handled, which is what lets code after EndDialog run.
        frame->loop.exit(0);
    }
}

ModalFrame* NewestOwnerless() {
    for (auto it = g_frames.rbegin(); it != g_frames.rend(); ++it) {
        ModalFrame* frame = *it;
        if (frame->dialog != nullptr && !frame->ended && !frame->dialog->owned) return frame;
    }
    return nullptr;
}

}   // namespace

void EndFrame(const ModalFrame* frame) {
    auto it = std::find(g_frames.begin(), g_frames.end(), frame);
    if (it != g_frames.end()) EndFramesFrom(static_cast<size_t>(it - g_frames.begin()));
}

bool EndFrameOf(const WindowObject* dialog) {
    auto it = std::find_if(g_frames.begin(), g_frames.end(),
                           [dialog](const ModalFrame* f) { return f->dialog == dialog; });
    if (it == g_frames.end()) return false;
    EndFramesFrom(static_cast<size_t>(it - g_frames.begin()));
    return true;
}

FrameScope::FrameScope(ModalFrame& frame) : frame_(frame) { g_frames.push_back(&frame_); }

FrameScope::~FrameScope() {
    // Frames end innermost first, so this one is on top when it goes.
    auto it = std::find(g_frames.begin(), g_frames.end(), &frame_);
    if (it != g_frames.end()) g_frames.erase(it);
}

void FrameScope::Run() {
    // A loop that was ended before it ran (EndDialog inside WM_INITDIALOG) must not
    // start: QEventLoop::exec forgets an earlier exit().
    if (!frame_.ended) frame_.loop.exec();
    // Left without its frame ending: the application is quitting; end what it holds.
    if (!frame_.ended) EndFrame(&frame_);
}

void RequestClose() {
    if (ModalFrame* frame = NewestOwnerless()) {
        Deliver(frame->dialog, WM_CLOSE, 0, CLOSE_BY_SIGNAL);
        return;
    }
    // No window of the program yet (a start-up message box): the box is all there is.
    if (!g_frames.empty()) EndFramesFrom(0);
}

void EndSession() {
    if (g_sessionEnding) return;
    g_sessionEnding = true;
    MarkRunFailed();   // the display went away under the program
    // A close that is waiting (its hang-up's pause) has saved the statistics already.
    ModalFrame* frame = NewestOwnerless();
    if (frame != nullptr && !frame->dialog->closing) Deliver(frame->dialog, WM_ENDSESSION, TRUE, 0);
}

}   // namespace desktop
