// The window services both builds keep: timers, modal dialogs and their nesting, the owner
// disabled meanwhile, SendMessage, fields and the title, the edit field, message boxes,
// close requests and the module's icon.
#include <algorithm>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "platform/reason.h"
#include "platform/windows.h"
#include "tests/contract/driver.h"

using namespace contract;

namespace {

constexpr int FIELD_ID = 100;
constexpr int EDIT_ID = 101;
constexpr int QUIT_ID = 104;

constexpr uint32_t CHILD = WS_CHILD | WS_VISIBLE;

const DialogItem PANEL_ITEMS[] = {
    {ControlKind::Label, FIELD_ID, "", 4, 4, 100, 8, CHILD | SS_LEFT},
    {ControlKind::Edit, EDIT_ID, "", 4, 16, 100, 12, CHILD | WS_BORDER | WS_TABSTOP},
    {ControlKind::PushButton, QUIT_ID, "&Quit", 4, 32, 60, 14, CHILD | WS_TABSTOP},
};
const DialogTemplate PANEL = {
    "#1",    WS_POPUP | WS_VISIBLE | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX | DS_SETFONT,
    "Panel", "Arial",
    7,       20,
    20,      120,
    50,      PANEL_ITEMS,
    3};

const DialogItem PROMPT_ITEMS[] = {
    {ControlKind::Edit, EDIT_ID, "", 4, 4, 100, 12, CHILD | WS_BORDER | WS_TABSTOP},
    {ControlKind::PushButton, IDOK, "OK", 4, 20, 60, 14, CHILD | WS_TABSTOP},
};
const DialogTemplate PROMPT = {
    "#2",     WS_POPUP | WS_VISIBLE | WS_CAPTION | DS_MODALFRAME | DS_SETFONT,
    "Prompt", "Arial",
    7,        6,
    15,       108,
    36,       PROMPT_ITEMS,
    2};

const char* const ICON_XPM[] = {"2 2 2 1", "a c #000000", "b c #FFFFFF", "ab", "ba"};
const IconResource ICON = {"#6", ICON_XPM};

const DialogTemplate* const DIALOGS[] = {&PANEL, &PROMPT};
const IconResource* const ICONS[] = {&ICON};
const ModuleResources MODULE = {DIALOGS, 2, ICONS, 1};

// Dialog procedures are plain function pointers; each test puts its behaviour here.
using Handler = std::function<BOOL(HWND, UINT, WPARAM, LPARAM)>;
Handler g_panel;
Handler g_prompt;

BOOL PanelProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
    return g_panel ? g_panel(dialog, message, wParam, lParam) : FALSE;
}
BOOL PromptProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
    return g_prompt ? g_prompt(dialog, message, wParam, lParam) : FALSE;
}

int16_t RunPanel() { return DialogBox(&MODULE, "#1", nullptr, PanelProc); }
int16_t RunPrompt(HWND owner) { return DialogBox(&MODULE, "#2", owner, PromptProc); }

int64_t g_start = 0;
int64_t Since() { return NowMs() - g_start; }

class Windows : public ContractTest {
protected:
    void SetUp() override {
        ContractTest::SetUp();
        g_panel = nullptr;
        g_prompt = nullptr;
    }
    void TearDown() override {
        g_panel = nullptr;
        g_prompt = nullptr;
        ContractTest::TearDown();
    }
    // The moment of the n-th expiry of a timer armed at 0 is n periods on, never early
    // and at most the build's lateness late.
    static void ExpectAt(int64_t got, int64_t want) {
        EXPECT_GE(got, want - 2);
        EXPECT_LE(got, want + LatenessMs());
    }
};

TEST_F(Windows, TimerFiresAtItsPeriodUntilKilled) {
    std::vector<int64_t> fires;
    bool firedAfterKill = false;
    g_panel = [&](HWND dialog, UINT message, WPARAM wParam, LPARAM) -> BOOL {
        if (message == WM_INITDIALOG) {
            g_start = NowMs();
            EXPECT_EQ(SetTimer(dialog, 5, 200, nullptr), 5);
            return TRUE;
        }
        if (message != WM_TIMER || wParam != 5) return FALSE;
        if (fires.size() == 3) firedAfterKill = true;
        fires.push_back(Since());
        if (fires.size() == 3) {
            // Killed from its own message, and only once.
            EXPECT_EQ(KillTimer(dialog, 5), TRUE);
            EXPECT_EQ(KillTimer(dialog, 5), FALSE);
            After(500, [dialog] { EndDialog(dialog, 1); });
        }
        return FALSE;
    };
    EXPECT_EQ(RunPanel(), 1);
    ASSERT_EQ(fires.size(), 3u);
    for (size_t i = 0; i < fires.size(); ++i) {
        SCOPED_TRACE(i);
        ExpectAt(fires[i], 200 * static_cast<int64_t>(i + 1));
    }
    EXPECT_FALSE(firedAfterKill);
}

// The status window arms its tick again with the same period at every new call; the
// tick goes on in step, not from the moment of the new arming. Another period starts
// over from then.
TEST_F(Windows, TimerArmedAgainKeepsItsPhaseOrStartsOverWithAnotherPeriod) {
    struct Row {
        const char* what;
        UINT period;
        int64_t againAt;
        UINT againPeriod;
        int64_t first, second;
    };
    const Row rows[] = {
        // Times far apart against the build's lateness, so that a loaded machine cannot
        // make one rule look like the other.
        {"same period", 1200, 600, 1200, 1200, 2400},
        {"another period", 9000, 300, 1200, 1500, 2700},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        std::vector<int64_t> fires;
        g_panel = [&](HWND dialog, UINT message, WPARAM, LPARAM) -> BOOL {
            if (message == WM_INITDIALOG) {
                g_start = NowMs();
                SetTimer(dialog, 5, row.period, nullptr);
                After(row.againAt, [dialog, &row] {
                    EXPECT_EQ(SetTimer(dialog, 5, row.againPeriod, nullptr), 5);
                });
            } else if (message == WM_TIMER) {
                fires.push_back(Since());
                if (fires.size() == 2) EndDialog(dialog, 1);
            }
            return FALSE;
        };
        EXPECT_EQ(RunPanel(), 1);
        ASSERT_EQ(fires.size(), 2u);
        ExpectAt(fires[0], row.first);
        ExpectAt(fires[1], row.second);
    }
}

// A timer needs a window: without one nothing is set.
TEST_F(Windows, TimerWithoutAWindowIsNotSet) { EXPECT_EQ(SetTimer(nullptr, 1, 10, nullptr), 0u); }

// A zero period is the shortest one: the timer fires, and time still moves on.
TEST_F(Windows, TimerWithZeroPeriodFiresAndLetsTimeMoveOn) {
    int fires = 0;
    int64_t first = -1;
    g_panel = [&](HWND dialog, UINT message, WPARAM, LPARAM) -> BOOL {
        if (message == WM_INITDIALOG) {
            g_start = NowMs();
            EXPECT_NE(SetTimer(dialog, 5, 0, nullptr), 0);
            After(300, [dialog] {
                KillTimer(dialog, 5);
                EndDialog(dialog, 1);
            });
        } else if (message == WM_TIMER) {
            if (fires++ == 0) first = Since();
        }
        return FALSE;
    };
    EXPECT_EQ(RunPanel(), 1);
    EXPECT_GE(fires, 2);
    EXPECT_GE(first, 0);
    EXPECT_LE(first, 1 + LatenessMs());
}

// The prompt runs inside a tick of the status window: the window's tick goes on, the
// window takes no input meanwhile and gets it back after.
TEST_F(Windows, NestedDialogKeepsTheOwnersTimerAndDisablesTheOwner) {
    int ticks = 0;
    int ticksInPrompt = 0;
    bool inPrompt = false;
    bool ownerTookInputBefore = false;
    bool ownerTookInputDuring = true;
    bool ownerTookInputAfter = false;
    int quits = 0;
    int16_t promptResult = 0;
    HWND prompt = nullptr;
    g_prompt = [&](HWND dialog, UINT message, WPARAM, LPARAM) -> BOOL {
        if (message == WM_INITDIALOG) prompt = dialog;
        return FALSE;
    };
    g_panel = [&](HWND dialog, UINT message, WPARAM wParam, LPARAM) -> BOOL {
        if (message == WM_INITDIALOG) SetTimer(dialog, 5, 50, nullptr);
        if (message == WM_COMMAND && wParam == QUIT_ID) ++quits;
        if (message != WM_TIMER) return FALSE;
        ++ticks;
        if (inPrompt) {
            if (++ticksInPrompt == 3) {
                ownerTookInputDuring = TakesInput(dialog);
                PressButton(dialog, QUIT_ID);
                EndDialog(prompt, 9);
            }
        } else if (ticks == 1) {
            ownerTookInputBefore = TakesInput(dialog);
            inPrompt = true;
            promptResult = RunPrompt(dialog);
            inPrompt = false;
            ownerTookInputAfter = TakesInput(dialog);
            PressButton(dialog, QUIT_ID);
            EndDialog(dialog, 2);
        }
        return FALSE;
    };
    EXPECT_EQ(RunPanel(), 2);
    EXPECT_EQ(promptResult, 9);
    EXPECT_EQ(ticksInPrompt, 3);
    EXPECT_TRUE(ownerTookInputBefore);
    EXPECT_FALSE(ownerTookInputDuring);
    EXPECT_TRUE(ownerTookInputAfter);
    EXPECT_EQ(quits, 1);   // the press while the prompt ran went nowhere
}

// The prompt's edit field has no label: its accessible name says what it answers, and
// what it shows stays as it was.
TEST_F(Windows, ControlTakesTheAccessibleNameGivenIt) {
    std::string named, shown;
    g_panel = [&](HWND dialog, UINT message, WPARAM, LPARAM) -> BOOL {
        if (message != WM_INITDIALOG) return FALSE;
        SetDlgItemText(dialog, EDIT_ID, "typed");
        SetDlgItemAccessibleName(dialog, EDIT_ID, "Password:");
        named = AccessibleName(dialog, EDIT_ID);
        shown = ShownText(dialog, EDIT_ID);
        EndDialog(dialog, 1);
        return FALSE;
    };
    EXPECT_EQ(RunPanel(), 1);
    EXPECT_EQ(named, "Password:");
    EXPECT_EQ(shown, "typed");
}

// Owned windows go with their owner: the prompt ends with the status window, and the
// code after EndDialog in the current message still runs.
TEST_F(Windows, OwnersEndEndsTheNestedDialog) {
    int16_t promptResult = 0;
    bool ranAfterEnd = false;
    bool promptTimerAfterEnd = false;
    HWND panel = nullptr;
    g_prompt = [&](HWND dialog, UINT message, WPARAM, LPARAM) -> BOOL {
        if (message == WM_INITDIALOG) SetTimer(dialog, 6, 50, nullptr);
        if (message == WM_TIMER) {
            if (ranAfterEnd) promptTimerAfterEnd = true;
            EndDialog(panel, 7);
            ranAfterEnd = true;
        }
        return FALSE;
    };
    g_panel = [&](HWND dialog, UINT message, WPARAM, LPARAM) -> BOOL {
        if (message == WM_INITDIALOG) {
            panel = dialog;
            SetTimer(dialog, 5, 20, nullptr);
        } else if (message == WM_TIMER) {
            KillTimer(dialog, 5);
            promptResult = RunPrompt(dialog);
        }
        return FALSE;
    };
    EXPECT_EQ(RunPanel(), 7);
    EXPECT_EQ(promptResult, -1);
    EXPECT_TRUE(ranAfterEnd);
    EXPECT_FALSE(promptTimerAfterEnd);
}

TEST_F(Windows, EndDialogWhileBuildingEndsWithoutALoop) {
    int timers = 0;
    g_panel = [&](HWND dialog, UINT message, WPARAM, LPARAM) -> BOOL {
        if (message == WM_INITDIALOG) {
            SetTimer(dialog, 5, 1, nullptr);
            EndDialog(dialog, 4);
            return TRUE;
        }
        if (message == WM_TIMER) ++timers;
        return FALSE;
    };
    EXPECT_EQ(RunPanel(), 4);
    LetTimePass(50);
    EXPECT_EQ(timers, 0);
}

TEST_F(Windows, SendMessageIsHandledBeforeItReturns) {
    std::vector<std::string> order;
    LRESULT answer = 0;
    g_panel = [&](HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) -> BOOL {
        if (message == WM_INITDIALOG) SetTimer(dialog, 5, 20, nullptr);
        if (message == WM_USER + 1) {
            order.push_back("in " + std::to_string(wParam));
            // Also from inside another message of the same window.
            LRESULT inner = wParam == 1 ? SendMessage(dialog, WM_USER + 1, 2, lParam) : 0;
            order.push_back("out " + std::to_string(wParam));
            return static_cast<BOOL>(wParam * 10 + inner);
        }
        if (message == WM_TIMER) {
            KillTimer(dialog, 5);
            EndDialog(dialog, 3);
            // After EndDialog the window still answers until this message is handled.
            answer = SendMessage(dialog, WM_USER + 1, 1, 0);
            order.push_back("back");
        }
        return FALSE;
    };
    EXPECT_EQ(RunPanel(), 3);
    EXPECT_EQ(answer, 30);
    EXPECT_EQ(order, (std::vector<std::string>{"in 1", "in 2", "out 2", "out 1", "back"}));
}

TEST_F(Windows, FieldsTitleAndEditFieldShowWhatTheProgramSets) {
    g_panel = [&](HWND dialog, UINT message, WPARAM, LPARAM) -> BOOL {
        if (message == WM_INITDIALOG) SetTimer(dialog, 5, 20, nullptr);
        if (message != WM_TIMER) return FALSE;
        KillTimer(dialog, 5);
        EXPECT_EQ(ShownTitle(dialog), "Panel");
        SetWindowText(dialog, "Velmora - 00:42");
        EXPECT_EQ(ShownTitle(dialog), "Velmora - 00:42");
        // A control's window text is its text.
        SetWindowText(GetDlgItem(dialog, FIELD_ID), "Waiting");
        EXPECT_EQ(ShownText(dialog, FIELD_ID), "Waiting");
        EXPECT_EQ(ShownText(dialog, QUIT_ID), "&Quit");

        struct Row {
            const char* what;
            std::function<void()> set;
            const char* shown;
        };
        const Row rows[] = {
            {"text", [dialog] { SetDlgItemText(dialog, FIELD_ID, "Dialing..."); }, "Dialing..."},
            {"empty text", [dialog] { SetDlgItemText(dialog, FIELD_ID, ""); }, ""},
            {"signed", [dialog] { SetDlgItemInt(dialog, FIELD_ID, static_cast<UINT>(-5), TRUE); },
             "-5"},
            {"signed 0xFFFF", [dialog] { SetDlgItemInt(dialog, FIELD_ID, 0xFFFF, TRUE); }, "-1"},
            {"signed 0x8000", [dialog] { SetDlgItemInt(dialog, FIELD_ID, 0x8000, TRUE); },
             "-32768"},
            {"signed small", [dialog] { SetDlgItemInt(dialog, FIELD_ID, 42, TRUE); }, "42"},
            {"unsigned", [dialog] { SetDlgItemInt(dialog, FIELD_ID, 0xFFFF, FALSE); }, "65535"},
        };
        for (const Row& row : rows) {
            SCOPED_TRACE(row.what);
            row.set();
            EXPECT_EQ(ShownText(dialog, FIELD_ID), row.shown);
        }

        // The edit field's line copy: the buffer's first word is the most to copy.
        TypeText(dialog, EDIT_ID, "hello");
        for (WORD most : {WORD{80}, WORD{3}}) {
            SCOPED_TRACE(most);
            char line[81] = {};
            std::memcpy(line, &most, sizeof most);
            LRESULT n =
                SendDlgItemMessage(dialog, EDIT_ID, EM_GETLINE, 0, reinterpret_cast<LPARAM>(line));
            EXPECT_EQ(std::string(line, static_cast<size_t>(std::max<LRESULT>(n, 0))),
                      std::string("hello").substr(0, most));
        }
        EXPECT_EQ(SendDlgItemMessage(dialog, EDIT_ID, EM_SETPASSWORDCHAR, '*', 0), 0);
        EXPECT_EQ(ShownText(dialog, EDIT_ID), "*****");
        SendDlgItemMessage(dialog, EDIT_ID, EM_SETPASSWORDCHAR, 0, 0);
        EXPECT_EQ(ShownText(dialog, EDIT_ID), "hello");
        EndDialog(dialog, 1);
        return FALSE;
    };
    EXPECT_EQ(RunPanel(), 1);
}

TEST_F(Windows, ButtonsAndDialogKeysBecomeCommandsAndEndNothing) {
    std::vector<WPARAM> commands;
    g_panel = [&](HWND dialog, UINT message, WPARAM wParam, LPARAM) -> BOOL {
        if (message == WM_INITDIALOG) {
            After(50, [dialog] { PressButton(dialog, QUIT_ID); });
            After(100, [dialog] { PressEnter(dialog); });
            After(150, [dialog] { PressEscape(dialog); });
            After(250, [dialog] { EndDialog(dialog, 1); });
        }
        if (message == WM_COMMAND) commands.push_back(wParam);
        return FALSE;
    };
    EXPECT_EQ(RunPanel(), 1);
    EXPECT_EQ(commands, (std::vector<WPARAM>{QUIT_ID, IDOK, IDCANCEL}));
}

TEST_F(Windows, DialogOfAnUnknownTemplateIsNotBuilt) {
    int messages = 0;
    g_panel = [&](HWND, UINT, WPARAM, LPARAM) -> BOOL {
        ++messages;
        return FALSE;
    };
    EXPECT_EQ(DialogBox(&MODULE, "#9", nullptr, PanelProc), -1);
    EXPECT_EQ(messages, 0);
}

TEST_F(Windows, CloseWindowMinimises) {
    g_panel = [&](HWND dialog, UINT message, WPARAM, LPARAM) -> BOOL {
        if (message == WM_INITDIALOG) SetTimer(dialog, 5, 20, nullptr);
        if (message != WM_TIMER) return FALSE;
        KillTimer(dialog, 5);
        EXPECT_EQ(IsIconic(dialog), FALSE);
        EXPECT_EQ(CloseWindow(dialog), TRUE);
        EXPECT_EQ(IsIconic(dialog), TRUE);
        EndDialog(dialog, 1);
        return FALSE;
    };
    EXPECT_EQ(RunPanel(), 1);
}

// A message box without owner: timers go on and the status window stays usable.
TEST_F(Windows, MessageBoxLetsTimersAndItsWindowGoOn) {
    int ticksInBox = 0;
    bool inBox = false;
    bool windowTookInput = false;
    std::string text, caption;
    int16_t answer = -5;
    g_panel = [&](HWND dialog, UINT message, WPARAM, LPARAM) -> BOOL {
        if (message == WM_INITDIALOG) SetTimer(dialog, 5, 50, nullptr);
        if (message != WM_TIMER) return FALSE;
        if (inBox) {
            if (++ticksInBox == 3) {
                EXPECT_TRUE(MessageBoxOpen());
                text = MessageBoxText();
                caption = MessageBoxCaption();
                windowTookInput = TakesInput(dialog);
                DismissMessageBox();
            }
        } else if (answer == -5) {
            inBox = true;
            answer = MessageBox(nullptr, "Failed to initialize port!", "Trouble", MB_ICONSTOP);
            inBox = false;
            EndDialog(dialog, 1);
        }
        return FALSE;
    };
    EXPECT_EQ(RunPanel(), 1);
    EXPECT_EQ(answer, IDOK);
    EXPECT_EQ(ticksInBox, 3);
    EXPECT_EQ(text, "Failed to initialize port!");
    EXPECT_EQ(caption, "Trouble");
    EXPECT_TRUE(windowTookInput);
    EXPECT_FALSE(MessageBoxOpen());
}

// The reason last reported is shown below the box's own text, once: the next box, with
// no reason of its own, shows its text alone, and so does a box whose reason is its text.
TEST_F(Windows, MessageBoxShowsTheReasonReportedBeforeIt) {
    std::vector<std::pair<std::string, std::string>> shown;
    bool started = false;
    g_panel = [&](HWND dialog, UINT message, WPARAM, LPARAM) -> BOOL {
        if (message == WM_INITDIALOG) SetTimer(dialog, 5, 50, nullptr);
        if (message != WM_TIMER) return FALSE;
        if (MessageBoxOpen()) {
            shown.emplace_back(MessageBoxText(), MessageBoxReason());
            DismissMessageBox();
        } else if (!started) {
            started = true;
            ReportNote("a note is for no box");
            ReportReason(
                "COM7 (/dev/pts/9): Permission denied — is your user in the dialout group?");
            MessageBox(nullptr, "Failed to initialize port!", "Trouble", MB_ICONSTOP);
            ReportNote("a note is for no box");
            MessageBox(nullptr, "Session file x is not present!", "Trouble", MB_ICONSTOP);
            ReportReason("The statistics could not be saved");
            MessageBox(nullptr, "The statistics could not be saved", "Trouble", MB_ICONSTOP);
            EndDialog(dialog, 1);
        }
        return FALSE;
    };
    EXPECT_EQ(RunPanel(), 1);
    using Shown = std::pair<std::string, std::string>;
    EXPECT_EQ(shown,
              (std::vector<Shown>{
                  {"Failed to initialize port!",
                   "COM7 (/dev/pts/9): Permission denied — is your user in the dialout group?"},
                  {"Session file x is not present!", ""},
                  {"The statistics could not be saved", ""},   // not twice
              }));
}

// A note is told to the desktop at once; a reason once the message in which it was
// reported is over, unless a box has shown it, and at once when another replaces it.
TEST_F(Windows, ReasonThatNoBoxShowsIsToldToTheDesktopOnce) {
    ProvideNotificationService();
    int ticks = 0;
    g_panel = [&](HWND dialog, UINT message, WPARAM, LPARAM) -> BOOL {
        if (message == WM_INITDIALOG) SetTimer(dialog, 5, 50, nullptr);
        if (message != WM_TIMER) return FALSE;
        if (MessageBoxOpen()) {
            DismissMessageBox();
            return FALSE;
        }
        switch (++ticks) {
        case 1:
            ReportNote("a note, told at once");
            ReportReason("a reason that the box shows");
            MessageBox(nullptr, "Failed to initialize port!", "Trouble", MB_ICONSTOP);
            break;
        case 2: ReportReason("a reason that no box shows"); break;
        case 3:
            ReportReason("a reason replaced before any box");
            ReportReason("the reason that replaced it");
            break;
        case 4: EndDialog(dialog, 1); break;
        }
        return FALSE;
    };
    EXPECT_EQ(RunPanel(), 1);
    std::vector<std::string> told;
    for (const Notification& n : NotificationsShown(4)) told.push_back(n.body);
    EXPECT_EQ(told, (std::vector<std::string>{"a note, told at once", "a reason that no box shows",
                                              "a reason replaced before any box",
                                              "the reason that replaced it"}));
}

// A box with an owner disables it, and ends with it, answering 0.
TEST_F(Windows, OwnedMessageBoxDisablesItsOwnerAndEndsWithIt) {
    bool inBox = false;
    bool ownerTookInput = true;
    bool openBeforeEnd = false;
    int16_t answer = -5;
    g_panel = [&](HWND dialog, UINT message, WPARAM, LPARAM) -> BOOL {
        if (message == WM_INITDIALOG) SetTimer(dialog, 5, 50, nullptr);
        if (message != WM_TIMER) return FALSE;
        if (inBox) {
            ownerTookInput = TakesInput(dialog);
            openBeforeEnd = MessageBoxOpen();
            EndDialog(dialog, 5);
        } else if (answer == -5) {
            inBox = true;
            answer = MessageBox(dialog, "Line is busy", "Trouble", MB_ICONSTOP);
            inBox = false;
        }
        return FALSE;
    };
    EXPECT_EQ(RunPanel(), 5);
    EXPECT_EQ(answer, 0);
    EXPECT_FALSE(ownerTookInput);
    EXPECT_TRUE(openBeforeEnd);
    EXPECT_FALSE(MessageBoxOpen());
}

// A box without owner opened in a tick of the status window ends with that window,
// answering 0.
TEST_F(Windows, MessageBoxWithoutOwnerEndsWithTheWindowWhoseTickOpenedIt) {
    int ticksInBox = 0;
    bool inBox = false;
    int16_t answer = -5;
    g_panel = [&](HWND dialog, UINT message, WPARAM, LPARAM) -> BOOL {
        if (message == WM_INITDIALOG) SetTimer(dialog, 5, 50, nullptr);
        if (message != WM_TIMER) return FALSE;
        if (inBox) {
            if (++ticksInBox == 3) EndDialog(dialog, 5);
        } else if (answer == -5) {
            inBox = true;
            answer = MessageBox(nullptr, "Hang up failed", "Trouble", MB_ICONSTOP);
            inBox = false;
        }
        return FALSE;
    };
    EXPECT_EQ(RunPanel(), 5);
    EXPECT_EQ(answer, 0);
    EXPECT_EQ(ticksInBox, 3);
    EXPECT_FALSE(MessageBoxOpen());
}

// A close request is the procedure's WM_CLOSE and closes nothing by itself; it reaches
// the status window also while the prompt it owns is open.
TEST_F(Windows, CloseRequestBecomesWmCloseOfTheWindow) {
    struct Row {
        const char* what;
        bool withPrompt;
    };
    for (const Row row : {Row{"alone", false}, Row{"behind its prompt", true}}) {
        SCOPED_TRACE(row.what);
        int closes = 0;
        int16_t promptResult = 0;
        HWND prompt = nullptr;
        g_prompt = [&](HWND dialog, UINT message, WPARAM, LPARAM) -> BOOL {
            if (message == WM_INITDIALOG) prompt = dialog;
            return FALSE;
        };
        g_panel = [&](HWND dialog, UINT message, WPARAM wParam, LPARAM) -> BOOL {
            switch (message) {
            case WM_INITDIALOG:
                SetTimer(dialog, 5, 30, nullptr);
                After(100, [dialog] { RequestClose(dialog); });
                return TRUE;
            case WM_CLOSE:
                ++closes;
                // The window decides: it ends a little later, with its own result.
                After(100, [dialog] { EndDialog(dialog, 8); });
                return TRUE;
            case WM_TIMER:
                if (wParam == 5 && row.withPrompt && prompt == nullptr) {
                    KillTimer(dialog, 5);
                    promptResult = RunPrompt(dialog);
                }
                return TRUE;
            }
            return FALSE;
        };
        EXPECT_EQ(RunPanel(), 8);
        EXPECT_EQ(closes, 1);
        EXPECT_EQ(promptResult, row.withPrompt ? -1 : 0);
    }
}

TEST_F(Windows, IconIsFoundByItsName) {
    EXPECT_EQ(LoadIcon(&MODULE, "#6"), &ICON);
    EXPECT_EQ(LoadIcon(&MODULE, "#9"), nullptr);
}

}   // namespace
