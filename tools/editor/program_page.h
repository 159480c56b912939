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
#include "tools/editor/editor_context.h"

class QButtonGroup;
class QComboBox;
class QGroupBox;
class QListWidget;
class QRadioButton;

class ProgramPage : public QWidget {
    Q_OBJECT
public:
    enum class Mode { Terminal, Ppp, Nothing, Programs };

    ProgramPage(EditorContext& context, QWidget* parent = nullptr);

    Mode CurrentMode() const;
    QRadioButton* Choice(Mode mode) const;
    QListWidget* List() const { return list_; }
    // The host's character set, for the terminal.
    QComboBox* Charset() const { return charset_; }

private:
    void Load();
    void Choose(Mode mode);
    void WriteList();
    // The terminal's line for the port, for a UTF-8 host and for the host's charset.
    std::string Utf8Terminal() const;
    std::string Terminal() const;

    EditorContext& context_;
    QButtonGroup* choices_;
    QComboBox* charset_;
    charset::HostCharset host_ = charset::HostCharset::Utf8;
    QGroupBox* listBox_;
    QListWidget* list_;
    bool loading_ = false;
};

// The terminal's command line for the port of [Comm] on device (what its name stands
// for), with its speed and its flow control.
std::string TerminalLine(const SessionText& text, const std::string& device);
// The pppd example's line.
extern const char PPP_LINE[];
// The program lines of [Execute], as the dialer reads them: up to the first empty one.
std::vector<std::string> ReadPrograms(const SessionText& text);
void WritePrograms(SessionText& text, const std::vector<std::string>& programs);
