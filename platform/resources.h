// Dialog templates and icons as data. A template lists its controls in template order,
// with positions and sizes in dialog units (a quarter of the dialog font's average
// character width across, an eighth of its height down) and the style bits of the
// original resource, so that the window services can build the same layout on any
// desktop. The program's module (its HINSTANCE) is the table of its resources; the
// window services look templates and icons up in it by name ("#1", "#6").
#pragma once

#include "platform/types.h"

// Style bits that the window services honour.
constexpr uint32_t WS_POPUP = 0x80000000u;
constexpr uint32_t WS_CHILD = 0x40000000u;
constexpr uint32_t WS_VISIBLE = 0x10000000u;
constexpr uint32_t WS_CAPTION = 0x00C00000u;
constexpr uint32_t WS_BORDER = 0x00800000u;
constexpr uint32_t WS_SYSMENU = 0x00080000u;
constexpr uint32_t WS_MINIMIZEBOX = 0x00020000u;
constexpr uint32_t WS_TABSTOP = 0x00010000u;
constexpr uint32_t DS_MODALFRAME = 0x00000080u;
constexpr uint32_t DS_SETFONT = 0x00000040u;
constexpr uint32_t SS_LEFT = 0x0000u;
constexpr uint32_t SS_RIGHT = 0x0002u;
constexpr uint32_t BS_PUSHBUTTON = 0x0000u;
constexpr uint32_t BS_GROUPBOX = 0x0007u;
constexpr uint32_t ES_LEFT = 0x0000u;
constexpr uint32_t ES_AUTOHSCROLL = 0x0080u;

enum class ControlKind : uint8_t { GroupBox, PushButton, Label, Edit };

struct DialogItem {
    ControlKind kind;
    int16_t id;   // -1 for controls the program never names
    const char* text;
    int16_t x, y, cx, cy;
    uint32_t style;
};

struct DialogTemplate {
    const char* name;   // "#1"
    uint32_t style;
    const char* caption;
    const char* font;
    int16_t pointSize;
    int16_t x, y, cx, cy;
    const DialogItem* items;
    int16_t count;
};

// A 32 x 32 icon in XPM form (16 colours), which every toolkit can read.
struct IconResource {
    const char* name;   // "#6"
    const char* const* xpm;
};

struct ModuleResources {
    const DialogTemplate* const* dialogs;
    int16_t dialogCount;
    const IconResource* const* icons;
    int16_t iconCount;
};

// Lookups shared by both builds of the window services; nullptr when absent.
const DialogTemplate* FindDialogTemplate(HINSTANCE module, const char* name);
HICON FindIcon(HINSTANCE module, const char* name);
