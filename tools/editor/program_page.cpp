#include "tools/editor/program_page.h"

#include <algorithm>

#include <QButtonGroup>
#include <QComboBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include "platform/common/com_names.h"
#include "platform/common/profile_lines.h"
#include "tools/common/keys.h"
#include "tools/editor/limited_delegate.h"
#include "tools/editor/terminal_line.h"

const char PPP_LINE[] = "/usr/sbin/pppd call provider";

namespace {

// A word of a command line as the program start splits it: quoted when it holds
// anything but plain characters.
std::string Word(const std::string& word) {
    if (!word.empty() &&
        word.find_first_not_of("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ"
                               "0123456789/._-+:@=,") == std::string::npos)
        return word;
    std::string out = "'";
    for (char c : word) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return out + "'";
}

std::string ProgramKey(size_t n) { return "Program" + std::to_string(n); }

}   // namespace

std::string TerminalLine(const SessionText& text, const std::string& device) {
    const int cts = common::ProfileIntValue(text.Read("Comm", "OutxCtsFlow"), 1) & 1;
    const int xon = common::ProfileIntValue(text.Read("Comm", "fOutX"), 1) & 1;
    const char* flow = cts ? "h" : xon ? "s" : "n";
    std::string shownSpeed = text.Read("Comm", "Speed");
    if (shownSpeed.empty() || shownSpeed.find_first_not_of("0123456789") != std::string::npos)
        shownSpeed = std::to_string(common::ProfileIntValue(shownSpeed, 19200));
    return "x-terminal-emulator -e picocom --noreset -b " + shownSpeed + " -f " + flow + " " +
           Word(device);
}

std::vector<std::string> ReadPrograms(const SessionText& text) {
    std::vector<std::string> out;
    for (size_t n = 0;; ++n) {
        std::string line = text.Value("Execute", ProgramKey(n)).value_or("");
        if (line.empty()) return out;
        out.push_back(line);
    }
}

void WritePrograms(SessionText& text, const std::vector<std::string>& programs) {
    const size_t before = ReadPrograms(text).size();
    std::vector<std::string> lines;
    for (const std::string& p : programs)
        if (!p.empty()) lines.push_back(p);   // an empty line would end the list
    for (size_t n = 0; n < lines.size(); ++n) text.Set("Execute", ProgramKey(n), lines[n]);
    // The lines the list had beyond the new ones go, and so does a key just past the new
    // end, which the list would now reach; keys further on (never read) stay.
    for (size_t n = lines.size(); n < std::max(before, lines.size() + 1); ++n)
        text.Clear("Execute", ProgramKey(n));
}

ProgramPage::ProgramPage(EditorContext& context, QWidget* parent)
    : QWidget(parent), context_(context) {
    auto* layout = new QVBoxLayout(this);
    auto* intro = new QLabel(tr("What starts once the call stands and the login is done."));
    intro->setWordWrap(true);
    layout->addWidget(intro);
    choices_ = new QButtonGroup(this);
    auto add = [&](Mode mode, const QString& text, const QString& name) {
        auto* button = new QRadioButton(text);
        button->setAccessibleName(name);
        choices_->addButton(button, static_cast<int>(mode));
        layout->addWidget(button);
    };
    add(Mode::Terminal, tr("a &terminal on the call"), tr("a terminal on the call"));
    charset_ = new QComboBox;
    charset_->setAccessibleName(tr("The host's character set"));
    charset_->addItem(tr("CP437 (a BBS: box drawing, ANSI art)"),
                      static_cast<int>(charset::HostCharset::Cp437));
    charset_->addItem(tr("UTF-8"), static_cast<int>(charset::HostCharset::Utf8));
    charset_->addItem(tr("Latin-1 (ISO-8859-1)"), static_cast<int>(charset::HostCharset::Latin1));
    auto* charsetRow = new QFormLayout;
    charsetRow->setContentsMargins(24, 0, 0, 0);
    auto* charsetLabel = new QLabel(tr("The host's &character set:"));
    charsetLabel->setBuddy(charset_);
    charsetRow->addRow(charsetLabel, charset_);
    layout->addLayout(charsetRow);
    add(Mode::Ppp, tr("&PPP (an internet provider)"), tr("PPP"));
    add(Mode::Nothing, tr("n&othing"), tr("nothing"));
    add(Mode::Programs, tr("programs of my o&wn"), tr("programs of my own"));

    listBox_ = new QGroupBox(tr("Program lines"));
    auto* listLayout = new QVBoxLayout(listBox_);
    list_ = new QListWidget;
    list_->setAccessibleName(tr("Program lines"));
    list_->setItemDelegate(
        new LimitedDelegate(context_.MaxLength("Execute", "Program0"), nullptr, list_));
    listLayout->addWidget(list_);
    auto* buttons = new QHBoxLayout;
    auto* addLine = new QPushButton(tr("A&dd a program"));
    auto* removeLine = new QPushButton(tr("R&emove the program"));
    addLine->setAccessibleName(tr("Add a program"));
    removeLine->setAccessibleName(tr("Remove the program"));
    addLine->setAutoDefault(false);
    removeLine->setAutoDefault(false);
    buttons->addWidget(addLine);
    buttons->addWidget(removeLine);
    buttons->addStretch();
    listLayout->addLayout(buttons);
    auto* words =
        new QLabel(tr("No shell runs these lines: each is split into words as a "
                      "shell would, and a program is looked up on PATH."));
    words->setWordWrap(true);
    listLayout->addWidget(words);
    layout->addWidget(listBox_, 1);
    layout->addWidget(context_.Note("Execute", ""));

    connect(addLine, &QPushButton::clicked, this, [this] {
        auto* item = new QListWidgetItem;
        item->setFlags(item->flags() | Qt::ItemIsEditable);
        list_->addItem(item);
        list_->setCurrentItem(item);
        list_->editItem(item);
    });
    connect(removeLine, &QPushButton::clicked, this, [this] {
        delete list_->currentItem();
        WriteList();
    });
    connect(list_, &QListWidget::itemChanged, this, [this] {
        if (!loading_) WriteList();
    });
    connect(charset_, &QComboBox::activated, this, [this](int index) {
        context_.userEdited = true;
        host_ = static_cast<charset::HostCharset>(charset_->itemData(index).toInt());
        if (CurrentMode() == Mode::Terminal) Choose(Mode::Terminal);
    });
    connect(choices_, &QButtonGroup::idClicked, this, [this](int id) {
        context_.userEdited = true;
        Choose(static_cast<Mode>(id));
    });
    // The terminal follows the port, its speed and its flow control.
    connect(&context_, &EditorContext::Changed, this, [this] {
        if (loading_) return;
        if (CurrentMode() == Mode::Terminal) {
            std::vector<std::string> now = ReadPrograms(context_.text);
            std::string line = Terminal();
            if (now.size() != 1 || now[0] != line) {
                loading_ = true;
                WritePrograms(context_.text, {line});
                Load();
                loading_ = false;
                emit context_.Changed();
            }
        }
    });
    loading_ = true;
    Load();
    loading_ = false;
}

std::string ProgramPage::Utf8Terminal() const {
    return TerminalLine(context_.text, context_.DeviceOf(context_.text.Read("Comm", "Port")));
}

std::string ProgramPage::Terminal() const { return CharsetTerminalLine(Utf8Terminal(), host_); }

ProgramPage::Mode ProgramPage::CurrentMode() const {
    return static_cast<Mode>(choices_->checkedId());
}

QRadioButton* ProgramPage::Choice(Mode mode) const {
    return qobject_cast<QRadioButton*>(choices_->button(static_cast<int>(mode)));
}

void ProgramPage::Load() {
    std::vector<std::string> programs = ReadPrograms(context_.text);
    Mode mode = Mode::Programs;
    std::optional<charset::HostCharset> host;
    if (programs.size() == 1) host = TerminalLineCharset(programs[0], Utf8Terminal());
    if (host) host_ = *host;
    charset_->setCurrentIndex(charset_->findData(static_cast<int>(host_)));
    if (programs.empty())
        mode = Mode::Nothing;
    else if (host)
        mode = Mode::Terminal;
    else if (programs.size() == 1 && programs[0] == PPP_LINE)
        mode = Mode::Ppp;
    Choice(mode)->setChecked(true);
    list_->clear();
    for (const std::string& p : programs) {
        auto* item = new QListWidgetItem(QString::fromStdString(p));
        item->setFlags(item->flags() | Qt::ItemIsEditable);
        list_->addItem(item);
    }
    listBox_->setEnabled(mode == Mode::Programs);
    charset_->setEnabled(mode == Mode::Terminal);
}

void ProgramPage::Choose(Mode mode) {
    loading_ = true;
    switch (mode) {
    case Mode::Terminal: WritePrograms(context_.text, {Terminal()}); break;
    case Mode::Ppp: WritePrograms(context_.text, {PPP_LINE}); break;
    case Mode::Nothing: WritePrograms(context_.text, {}); break;
    case Mode::Programs: break;
    }
    Load();
    Choice(mode)->setChecked(true);
    listBox_->setEnabled(mode == Mode::Programs);
    charset_->setEnabled(mode == Mode::Terminal);
    emit context_.Changed();
    loading_ = false;
}

void ProgramPage::WriteList() {
    context_.userEdited = true;
    std::vector<std::string> programs;
    for (int i = 0; i < list_->count(); ++i)
        programs.push_back(list_->item(i)->text().toStdString());
    WritePrograms(context_.text, programs);
    loading_ = true;
    emit context_.Changed();
    loading_ = false;
}
