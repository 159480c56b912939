/*
 * Turns the choice of what runs after the connection into the numbered Program keys of [Execute],
 * and reads those keys back into a choice. The mode is not stored: Load compares the lines with
 * what the presets would write, and lines that match none show as the user's own. A chosen button
 * goes through Choose and an edited list through WriteList, both writing by WritePrograms inside a
 * session change. While the terminal is chosen, a follower rewrites its line within the change
 * that altered it, and the page reloads on Changed.
 */
#include "tools/editor/program_page.h"

#include <algorithm>
#include <iterator>

#include <QComboBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include "tools/editor/item_bytes.h"
#include "tools/editor/limited_delegate.h"
#include "tools/editor/terminal_line.h"
#include "tools/editor/wheel_guard.h"

// Load recognises PPP by comparing this whole line, so a session that holds it with other spacing
// or options shows as programs of the user's own.
const char PPP_LINE[] = "/usr/sbin/pppd call provider";

namespace {

// A word of a command line as the program start splits it: quoted when it holds
// anything but plain characters.
std::string Word(const std::string& word) {
    if (!word.empty() &&
        word.find_first_not_of("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ"
                               "0123456789/._-+:@=,") == std::string::npos)
        return word;
    // An empty word comes out as '' and so still counts as a word. A single quote inside closes
    // the quoting, stands escaped and opens it again: it's becomes 'it'\''s'.
    std::string out = "'";
    for (char c : word) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return out + "'";
}

std::string ProgramKey(size_t n) { return "Program" + std::to_string(n); }

// What follows the connection, ready made: each with the program lines it writes, from
// the terminal's line for the port; none for the user's own.
struct AfterConnecting {
    EditorPage::Preset preset;
    // Null marks the preset that writes nothing and that Load's comparison passes over; returning
    // an empty list is different, as it clears the program lines.
    std::vector<std::string> (*lines)(const std::string& terminal);
};
using Mode = ProgramPage::Mode;
// The order is that of the buttons on the page, and the last entry is also what PresetOf falls
// back to.
const AfterConnecting AFTER_CONNECTING[] = {
    {{static_cast<int>(Mode::Terminal), QT_TRANSLATE_NOOP("ProgramPage", "a &terminal on the call"),
      QT_TRANSLATE_NOOP("ProgramPage", "a terminal on the call")},
     [](const std::string& terminal) { return std::vector<std::string>{terminal}; }},
    {{static_cast<int>(Mode::Ppp), QT_TRANSLATE_NOOP("ProgramPage", "&PPP (an internet provider)"),
      QT_TRANSLATE_NOOP("ProgramPage", "PPP")},
     [](const std::string&) { return std::vector<std::string>{PPP_LINE}; }},
    {{static_cast<int>(Mode::Nothing), QT_TRANSLATE_NOOP("ProgramPage", "n&othing"),
      QT_TRANSLATE_NOOP("ProgramPage", "nothing")},
     [](const std::string&) { return std::vector<std::string>{}; }},
    {{static_cast<int>(Mode::Programs), QT_TRANSLATE_NOOP("ProgramPage", "programs of my o&wn"),
      QT_TRANSLATE_NOOP("ProgramPage", "programs of my own")},
     nullptr},
};

const AfterConnecting& PresetOf(Mode mode) {
    for (const AfterConnecting& a : AFTER_CONNECTING)
        if (a.preset.id == static_cast<int>(mode)) return a;
    return AFTER_CONNECTING[std::size(AFTER_CONNECTING) - 1];
}

}   // namespace

std::string TerminalLine(const SessionText& text, const std::string& device) {
    // Only the lowest bit of either setting counts, and hardware flow control wins when both are
    // on: h for CTS, s for XON/XOFF, n for neither.
    const int cts = text.ReadInt("Comm", "OutxCtsFlow") & 1;
    const int xon = text.ReadInt("Comm", "fOutX") & 1;
    const char* flow = cts ? "h" : xon ? "s" : "n";
    std::string shownSpeed = text.Read("Comm", "Speed");
    // A speed written in digits is passed on as text, since 16 bits cannot hold the higher ones:
    // 115200 would come out as 49664. Only an empty or non-numeric value takes the number from
    // ReadInt, cut to 16 bits.
    if (shownSpeed.empty() || shownSpeed.find_first_not_of("0123456789") != std::string::npos)
        shownSpeed = std::to_string(static_cast<uint16_t>(text.ReadInt("Comm", "Speed")));
    return "x-terminal-emulator -e picocom --noreset -b " + shownSpeed + " -f " + flow + " " +
           Word(device);
}

std::vector<std::string> ReadPrograms(const SessionText& text) {
    std::vector<std::string> out;
    // A missing key and an empty one end the list alike, so with Program0 and Program2 set but no
    // Program1 the result is one line.
    for (size_t n = 0;; ++n) {
        std::string line = text.Value("Execute", ProgramKey(n)).value_or("");
        if (line.empty()) return out;
        out.push_back(line);
    }
}

void WritePrograms(SessionText& text, const std::vector<std::string>& programs) {
    // Counted before anything is set, as the new keys change how far the list reads. Going from
    // three lines to one clears Program1 and Program2; going from one to two clears only Program2,
    // in case a stray one stood there.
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

ProgramPage::ProgramPage(EditedSession& session, FieldBindings& fields, FindingNotes& notes,
                         QWidget* parent)
    : EditorPage(session, fields, notes, parent) {
    auto* layout = new QVBoxLayout(this);
    auto* intro = new QLabel(tr("What starts once the call stands and the login is done."));
    intro->setWordWrap(true);
    layout->addWidget(intro);
    for (const AfterConnecting& a : AFTER_CONNECTING) {
        layout->addWidget(AddPreset(a.preset));
        // The rest of the loop body runs for the terminal's entry alone; charset_ is made here,
        // and the connections below and Load need it.
        if (a.preset.id != static_cast<int>(Mode::Terminal)) continue;
        // The host's character set, below the terminal it is for.
        charset_ = new QComboBox;
        charset_->setAccessibleName(tr("The host's character set"));
        GuardFromPassingWheel(charset_);
        // The enum value is kept as the item's data, by which Load finds the row and the activated
        // handler reads the choice, so neither depends on the order of the rows.
        charset_->addItem(tr("CP437 (a BBS: box drawing, ANSI art)"),
                          static_cast<int>(charset::HostCharset::Cp437));
        charset_->addItem(tr("UTF-8"), static_cast<int>(charset::HostCharset::Utf8));
        charset_->addItem(tr("Latin-1 (ISO-8859-1)"),
                          static_cast<int>(charset::HostCharset::Latin1));
        auto* charsetRow = new QFormLayout;
        charsetRow->setContentsMargins(24, 0, 0, 0);
        auto* charsetLabel = new QLabel(tr("The host's &character set:"));
        charsetLabel->setBuddy(charset_);
        charsetRow->addRow(charsetLabel, charset_);
        layout->addLayout(charsetRow);
    }

    listBox_ = new QGroupBox(tr("Program lines"));
    auto* listLayout = new QVBoxLayout(listBox_);
    list_ = new QListWidget;
    list_->setAccessibleName(tr("Program lines"));
    list_->setItemDelegate(
        new LimitedDelegate(session_.MaxLength("Execute", "Program0"), nullptr, list_));
    listLayout->addWidget(list_);
    auto* buttons = new QHBoxLayout;
    auto* addLine = new QPushButton(tr("A&dd a program"));
    auto* removeLine = new QPushButton(tr("R&emove the program"));
    addLine->setAccessibleName(tr("Add a program"));
    removeLine->setAccessibleName(tr("Remove the program"));
    // In a dialog a push button takes Enter when it has the focus; without this Enter would add or
    // remove a line instead of pressing the dialog's default button.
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
    layout->addWidget(Note("Execute", ""));

    // The new row is not written yet: that happens when its text is committed and itemChanged
    // comes. The flags are set first, as an item that is not editable would not open for typing.
    connect(addLine, &QPushButton::clicked, this, [this] {
        auto* item = new QListWidgetItem;
        item->setFlags(item->flags() | Qt::ItemIsEditable);
        list_->addItem(item);
        list_->setCurrentItem(item);
        list_->editItem(item);
    });
    // Deleting an item takes it out of the list without itemChanged, hence the explicit write.
    // With no current row the delete does nothing.
    connect(removeLine, &QPushButton::clicked, this, [this] {
        delete list_->currentItem();
        WriteList();
    });
    connect(list_, &QListWidget::itemChanged, this, [this] {
        if (!loading_) WriteList();
    });
    // activated comes only from the user's pick, not from setCurrentIndex, so Load does not end up
    // here.
    connect(charset_, &QComboBox::activated, this, [this](int index) {
        host_ = static_cast<charset::HostCharset>(charset_->itemData(index).toInt());
        if (CurrentMode() == Mode::Terminal) Choose(Mode::Terminal);
    });
    // The terminal follows the port, its speed and its flow control, within the change
    // that set them, so that the file is checked once with both.
    session_.Follow(this, [this](SessionText& text) {
        if (CurrentMode() != Mode::Terminal) return;
        const std::vector<std::string> line = {Terminal()};
        // With the line already right nothing is written and no reload is asked for, so typing in
        // unrelated fields leaves the page alone.
        if (ReadPrograms(text) == line) return;
        WritePrograms(text, line);
        followed_ = true;
    });
    connect(&session_, &EditedSession::Changed, this, [this] {
        if (!followed_) return;
        // Cleared before Load, so that one followed change causes one reload. Changes that came
        // from the list itself do not set the flag, and the rows being edited are not rebuilt.
        followed_ = false;
        Load();
    });
}

std::string ProgramPage::Utf8Terminal() const {
    const SessionText& text = session_.Text();
    return TerminalLine(text, EditedSession::DeviceOf(text.Read("Comm", "Port")));
}

std::string ProgramPage::Terminal() const { return CharsetTerminalLine(Utf8Terminal(), host_); }

void ProgramPage::PresetChosen(int id) { Choose(static_cast<Mode>(id)); }

void ProgramPage::Load() {
    // Choose calls this with loading_ already set; putting back the former value rather than false
    // keeps its guard up until it is done.
    const bool was = loading_;
    loading_ = true;
    const std::vector<std::string> programs = ReadPrograms(session_.Text());
    // A terminal line of one of the character sets shows that set as chosen; any other
    // line leaves the choice as it was, for when the terminal is chosen.
    if (programs.size() == 1)
        if (const auto host = TerminalLineCharset(programs[0], Utf8Terminal())) host_ = *host;
    charset_->setCurrentIndex(charset_->findData(static_cast<int>(host_)));
    const std::string terminal = Terminal();
    // host_ is settled by now, so the terminal's line is compared in the right character set. No
    // lines at all match the preset for nothing; two lines, even if one is the PPP line, stay with
    // the user's own.
    Mode mode = Mode::Programs;
    for (const AfterConnecting& a : AFTER_CONNECTING)
        if (a.lines && a.lines(terminal) == programs) {
            mode = static_cast<Mode>(a.preset.id);
            break;
        }
    Choice(mode)->setChecked(true);
    list_->clear();
    for (const std::string& p : programs) {
        auto* item = ItemOfBytes<QListWidgetItem>(p);
        item->setFlags(item->flags() | Qt::ItemIsEditable);
        list_->addItem(item);
    }
    listBox_->setEnabled(mode == Mode::Programs);
    charset_->setEnabled(mode == Mode::Terminal);
    loading_ = was;
}

// Writes the preset's lines and shows them. The user's own preset has no lines to write, so the
// present ones stay as a start for editing.
void ProgramPage::Choose(Mode mode) {
    loading_ = true;
    session_.Change(EditedSession::Origin::User, [&](SessionText& text) {
        if (const auto lines = PresetOf(mode).lines) WritePrograms(text, lines(Terminal()));
    });
    Load();
    // Load judges by the lines alone: picking the user's own programs while the PPP line stands
    // would put the button back on PPP. The chosen mode is therefore set again after it, with the
    // list and the character set enabled to match.
    Choice(mode)->setChecked(true);
    listBox_->setEnabled(mode == Mode::Programs);
    charset_->setEnabled(mode == Mode::Terminal);
    loading_ = false;
}

// Rewrites the keys from the rows in their order. Blank rows are dropped by WritePrograms and the
// numbers close up: rows a, blank, b give Program0=a and Program1=b.
void ProgramPage::WriteList() {
    std::vector<std::string> programs;
    for (int i = 0; i < list_->count(); ++i) programs.push_back(BytesOf(list_->item(i)));
    session_.Change(EditedSession::Origin::User,
                    [&](SessionText& text) { WritePrograms(text, programs); });
}
