/*
 * Keeps the set of handles that are valid now, so that a stale pointer is compared with the set
 * but not followed. Register adds a dialog with its controls and Unregister takes them out; in
 * between, the lookups test membership before they read the object. Platform events enter through
 * Deliver, which drops them for a stale or ended dialog and hands the rest to CallProcedure.
 */
#include "platform/desktop/window_object.h"

#include <unordered_set>

#include "platform/common/reasons_held.h"

namespace desktop {
namespace {

WindowObject g_desktop;
std::unordered_set<const WindowObject*> g_live;

}   // namespace

QString FromProgram(const char* text) {
    if (text == nullptr) return {};
    QByteArrayView bytes(text);
    // One invalid byte makes the whole text Latin-1: "caf" and a lone byte E9 read as "café".
    return bytes.isValidUtf8() ? QString::fromUtf8(bytes) : QString::fromLatin1(bytes);
}

bool IsLive(HWND window) {
    return window == &g_desktop || (window != nullptr && g_live.count(window) != 0);
}

bool IsDialog(HWND window) {
    return IsLive(window) && window->kind == WindowObject::Kind::Dialog && window->widget;
}

bool IsControl(HWND window) {
    return IsLive(window) && window->kind == WindowObject::Kind::Control && window->widget;
}

HWND DesktopObject() { return &g_desktop; }

void Register(WindowObject* dialog) {
    g_live.insert(dialog);
    for (const auto& control : dialog->controls) g_live.insert(control.get());
}

void Unregister(WindowObject* dialog) {
    // Walks the dialog's own list, so the dialog must still exist here.
    for (const auto& control : dialog->controls) g_live.erase(control.get());
    g_live.erase(dialog);
}

WindowObject* ObjectOf(const QWidget* widget) {
    // An object whose widget is gone holds a null QPointer, which a null argument would match.
    if (widget == nullptr) return nullptr;
    for (const WindowObject* object : g_live)
        if (object->widget == widget) return const_cast<WindowObject*>(object);
    return nullptr;
}

QWidget* TopLevelOf(HWND window) {
    if (!IsLive(window) || window->kind == WindowObject::Kind::Desktop || !window->widget)
        return nullptr;
    return window->widget->window();
}

QWidget* WidgetOf(HWND window) {
    if (!IsLive(window) || window->kind == WindowObject::Kind::Desktop) return nullptr;
    return window->widget;
}

void Deliver(WindowObject* dialog, UINT message, WPARAM wParam, LPARAM lParam) {
    if (!IsDialog(dialog) || dialog->ended) return;
    CallProcedure(dialog, message, wParam, lParam);
}

LRESULT CallProcedure(WindowObject* dialog, UINT message, WPARAM wParam, LPARAM lParam) {
    if (dialog->procedure == nullptr) return 0;
    // A close under way has its own bookkeeping; the session's end must not start another.
    const bool wasClosing = dialog->closing;
    if (message == WM_CLOSE) dialog->closing = true;
    const LRESULT result = dialog->procedure(dialog, message, wParam, lParam);
    // Restored, not cleared: a message handled inside WM_CLOSE must leave the flag set for the
    // outer call.
    dialog->closing = wasClosing;
    common::NotifyUnshownReason();
    return result;
}

}   // namespace desktop
