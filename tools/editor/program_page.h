// The editor's page of what follows the connection: "a terminal on the call" (picocom in
// the desktop's terminal, on the device, speed and flow control of [Comm], as the BBS
// example has it, for a host of the character set chosen beside it: terminal_line.h),
// "PPP" (pppd, as the pppd example has it), nothing, or the program lines of [Execute]
// as a list.
#pragma once

#include <QWidget>

#include <string>
#include <vector>

#include "tools/charset/host_charset.h"
#include "tools/editor/editor_page.h"

class QComboBox;
class QGroupBox;
class QListWidget;
class QRadioButton;

class ProgramPage : public EditorPage {
    Q_OBJECT
public:
    // The page's presets.
    enum class Mode { Terminal, Ppp, Nothing, Programs };

    ProgramPage(EditedSession& session, FieldBindings& fields, FindingNotes& notes,
                QWidget* parent = nullptr);

    void Load() override;
    Mode CurrentMode() const { return static_cast<Mode>(CurrentPreset()); }
    QRadioButton* Choice(Mode mode) const { return PresetButton(static_cast<int>(mode)); }
    QListWidget* List() const { return list_; }
    // The host's character set, for the terminal.
    QComboBox* Charset() const { return charset_; }

private:
    void PresetChosen(int id) override;
    void Choose(Mode mode);
    void WriteList();
    // The terminal's line for the port, for a UTF-8 host and for the host's charset.
    std::string Utf8Terminal() const;
    std::string Terminal() const;

    QComboBox* charset_ = nullptr;
    charset::HostCharset host_ = charset::HostCharset::Utf8;
    QGroupBox* listBox_;
    QListWidget* list_;
    bool loading_ = false;
    bool followed_ = false;   // the terminal line followed the port in the last change
};

// The terminal's command line for the port of [Comm] on device (what its name stands
// for), with its speed and its flow control.
std::string TerminalLine(const SessionText& text, const std::string& device);
// The pppd example's line.
extern const char PPP_LINE[];
// The program lines of [Execute], as the dialer reads them: up to the first empty one.
std::vector<std::string> ReadPrograms(const SessionText& text);
void WritePrograms(SessionText& text, const std::vector<std::string>& programs);
