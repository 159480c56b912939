// The program's resources: the status window (#1), the prompt (#2) and the icon (#6).
// Positions and sizes are dialog units; the style bits are those of the original
// templates, which the window services read for the frame and the tab stops.
#include "platform/windows.h"

#include "ui/status_window.h"

namespace {

#include "ui/resources/velmora_icon.xpm"

constexpr uint32_t LABEL_RIGHT = WS_CHILD | WS_VISIBLE | SS_RIGHT;
constexpr uint32_t LABEL_LEFT = WS_CHILD | WS_VISIBLE | SS_LEFT;
constexpr uint32_t GROUP = WS_CHILD | WS_VISIBLE | BS_GROUPBOX;

constexpr DialogItem STATUS_ITEMS[] = {
    {ControlKind::GroupBox, -1, "Call info", 2, 0, 120, 54, GROUP},
    {ControlKind::GroupBox, -1, "Statistics", 126, 0, 96, 40, GROUP},
    {ControlKind::PushButton, IDC_QUIT, "&Quit", 126, 42, 96, 12,
     WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON},
    {ControlKind::Label, -1, "Calling:", 6, 12, 28, 8, LABEL_RIGHT},
    {ControlKind::Label, -1, "Status:", 6, 32, 28, 8, LABEL_RIGHT},
    {ControlKind::Label, -1, "Retries:", 6, 42, 28, 8, LABEL_RIGHT},
    {ControlKind::Label, -1, "Month:", 130, 18, 24, 8, LABEL_RIGHT},
    {ControlKind::Label, -1, "Calls", 156, 10, 22, 8, LABEL_LEFT},
    {ControlKind::Label, -1, "Total:", 130, 26, 24, 8, LABEL_RIGHT},
    {ControlKind::Label, -1, "Time", 180, 10, 36, 8, LABEL_LEFT},
    {ControlKind::Label, IDC_NAME, "", 38, 12, 80, 8, LABEL_LEFT},
    {ControlKind::Label, IDC_PHONE, "", 38, 22, 80, 8, LABEL_LEFT},
    {ControlKind::Label, IDC_STATUS, "", 38, 32, 80, 8, LABEL_LEFT},
    {ControlKind::Label, IDC_RETRIES, "", 38, 42, 22, 8, LABEL_LEFT},
    {ControlKind::Label, IDC_MONTHCALLS, "", 156, 18, 22, 8, LABEL_LEFT},
    {ControlKind::Label, IDC_TOTALCALLS, "", 156, 26, 22, 8, LABEL_LEFT},
    {ControlKind::Label, IDC_MONTHTIME, "", 180, 18, 36, 8, LABEL_LEFT},
    {ControlKind::Label, IDC_TOTALTIME, "", 180, 26, 36, 8, LABEL_LEFT},
    {ControlKind::Label, -1, "Timeout:", 62, 42, 32, 8, LABEL_RIGHT},
    {ControlKind::Label, IDC_TIMEOUT, "", 96, 42, 22, 8, LABEL_LEFT},
};

// A template's x, y, cx and cy stay on one line.
// clang-format off
constexpr DialogTemplate STATUS_WINDOW = {
    "#1",
    WS_POPUP | WS_VISIBLE | WS_CAPTION | WS_MINIMIZEBOX | DS_MODALFRAME | DS_SETFONT,
    "",
    "Arial",
    7,
    53, 49, 226, 57,
    STATUS_ITEMS,
    static_cast<int16_t>(sizeof STATUS_ITEMS / sizeof STATUS_ITEMS[0]),
};

constexpr DialogItem PROMPT_ITEMS[] = {
    {ControlKind::PushButton, IDOK, "OK", 4, 20, 100, 14, 0x50010000u},
    {ControlKind::Edit, IDC_ANSWER, "", 4, 4, 100, 12, 0x50810000u},
};

constexpr DialogTemplate PROMPT = {
    "#2",
    0x90C000C0u,
    "Prompt",
    "Arial",
    7,
    6, 15, 108, 36,
    PROMPT_ITEMS,
    static_cast<int16_t>(sizeof PROMPT_ITEMS / sizeof PROMPT_ITEMS[0]),
};

// clang-format on

constexpr IconResource ICON = {"#6", velmora_icon_xpm};

constexpr const DialogTemplate* DIALOGS[] = {&STATUS_WINDOW, &PROMPT};
constexpr const IconResource* ICONS[] = {&ICON};

}   // namespace

// The module the platform's start-up hands to WinMain, declared for it in platform/windows.h.
const ModuleResources AppModule = {DIALOGS, 2, ICONS, 1};
