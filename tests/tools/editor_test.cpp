// The session editor: a file opened and saved keeps every byte it does not change; the
// pages driven by the keys a user presses; the findings beside the field they are about;
// the lengths the dialer reads; a save that cannot be written.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <pty.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QFileDialog>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QStackedWidget>
#include <QTableWidget>
#include <QTest>
#include <QTreeWidget>
#include <QWheelEvent>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <tuple>
#include <vector>

#include "platform/profile.h"
#include "tests/common/call_marker.h"
#include "tests/common/case_name.h"
#include "tests/common/child_process.h"
#include "tests/common/eventually.h"
#include "tests/common/files.h"
#include "tests/common/forked_child.h"
#include "tests/common/port_holder.h"
#include "tools/check/check.h"
#include "tools/editor/host_page.h"
#include "tools/editor/login_page.h"
#include "tools/editor/modem_page.h"
#include "tools/editor/port_search.h"
#include "tools/editor/program_page.h"
#include "tools/editor/session_editor.h"
#include "tools/editor/session_save.h"

namespace fs = std::filesystem;

namespace {

// The lines of a text, their ends kept.
std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> out;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        end = end == std::string::npos ? text.size() : end + 1;
        out.push_back(text.substr(start, end - start));
        start = end;
    }
    return out;
}

class EditorTest : public ::testing::Test {
protected:
    void SetUp() override {
        dir_ = MakeTempDir("velmora-editor");
        // No port of the machine is looked at: an empty folder stands for /dev, and the
        // dosdevices folder is the test's own.
        fs::create_directories(dir_ / "dev");
        ::setenv("VELMORA_DEVICE_ROOT", (dir_ / "dev").c_str(), 1);
        ::setenv("XDG_CONFIG_HOME", (dir_ / "config").c_str(), 1);
        fs::create_directories(dir_ / "lock");
        ::setenv("VELMORA_LOCK_DIR", (dir_ / "lock").c_str(), 1);
        // The marks of standing calls are the test's own too.
        fs::create_directories(dir_ / "runtime");
        fs::permissions(dir_ / "runtime", fs::perms::owner_all);
        ::setenv("XDG_RUNTIME_DIR", (dir_ / "runtime").c_str(), 1);
    }
    void TearDown() override {
        ::unsetenv("VELMORA_DEVICE_ROOT");
        ::unsetenv("XDG_CONFIG_HOME");
        ::unsetenv("VELMORA_LOCK_DIR");
        ::unsetenv("XDG_RUNTIME_DIR");
        fs::remove_all(dir_);
    }
    std::string Write(const std::string& name, const std::string& text) {
        std::string path = (dir_ / name).string();
        std::ofstream(path, std::ios::binary) << text;
        return path;
    }
    // An editor of path (empty: New), kept until the test ends.
    // A new session for the host "Nowhere" on the port typed.
    SessionEditor* NewSessionOn(const char* port) {
        SessionEditor* editor = Open("");
        editor->show();
        QTest::keyClicks(editor->Host()->NameField(), "Nowhere");
        for (QLineEdit* e : editor->findChildren<QLineEdit*>())
            if (e->accessibleName() == "Port name") {
                e->selectAll();
                QTest::keyClicks(e, port);
            }
        return editor;
    }

    SessionEditor* Open(const std::string& path) {
        auto* editor = new SessionEditor(QString::fromStdString(path),
                                         QString::fromStdString((dir_ / "sessions").string()));
        editor->setAttribute(Qt::WA_DeleteOnClose, false);
        editors_.emplace_back(editor);
        return editor;
    }

    fs::path dir_;
    std::vector<std::unique_ptr<SessionEditor>> editors_;
};

const char CRLF_FILE[] =
    "; A session of my own\r\n"
    "[Comm]\r\n"
    "Port=COM1\r\n"
    "Speed = 9600 ; fast enough\r\n"
    "Flavour=strawberry\r\n"
    "\r\n"
    "[Host]\r\n"
    "Name=\"  Old BBS  \"\r\n"
    "Phone=555-0000\r\n"
    "[Window]\r\n"
    "XPosition=-4\r\n"
    "[Month]\r\n"
    "Calls=3\r\n"
    "[Total]\r\n"
    "Calls=12\r\n"
    "[Mine]\r\n"
    "Anything=at all";

struct RoundTrip {
    const char* name;
    std::string text;
    int differ = 1;   // the lines a change of the host's name makes: 2 with its section
};

std::vector<RoundTrip> RoundTrips() {
    std::vector<RoundTrip> out;
    for (const char* example : {"bbs.ini", "pppd.ini", "demo.ini", "modemsim.ini"})
        out.push_back({example, ReadText(std::string(EXAMPLES_DIR) + "/" + example)});
    out.push_back({"CR LF, comments, unknown keys and the dialer's state", CRLF_FILE});
    out.push_back({"LF with no end on its last line", "[Host]\nName=A\nPhone=1"});
    out.push_back(
        {"CR LF without the section of the change", "; mine\r\n[Comm]\r\nPort=COM2\r\n", 2});
    return out;
}

TEST_F(EditorTest, AFileSavedUnchangedKeepsItsBytesAndOneChangeChangesOneLine) {
    for (const RoundTrip& row : RoundTrips()) {
        SCOPED_TRACE(row.name);
        ASSERT_FALSE(row.text.empty());
        const std::string path = Write("round.ini", row.text);
        SessionEditor* editor = Open(path);
        ASSERT_TRUE(editor->Save(true)) << editor->LastFailure().toStdString();
        EXPECT_EQ(ReadText(path), row.text);

        editor = Open(path);
        QLineEdit* name = editor->Host()->NameField();
        name->selectAll();
        QTest::keyClicks(name, "New name");
        ASSERT_TRUE(editor->Save(true)) << editor->LastFailure().toStdString();
        const std::vector<std::string> before = Lines(row.text), after = Lines(ReadText(path));
        int differ = 0;
        for (size_t i = 0; i < std::max(before.size(), after.size()); ++i)
            differ += i >= before.size() || i >= after.size() || before[i] != after[i];
        // One line changed, or one added to its section; a section added with it.
        EXPECT_EQ(differ, row.differ) << ReadText(path);
        EXPECT_NE(ReadText(path).find("Name=New name"), std::string::npos);
        // A line the change adds ends as the file's lines end.
        if (row.text.find("\r\n") != std::string::npos) {
            EXPECT_NE(ReadText(path).find("Name=New name\r\n"), std::string::npos);
        }
    }
}

// A session file with bytes outside ASCII in every kind of line: a comment, a section's
// name, a line that is none, keys the dialer reads and keys it does not; Latin-1 (an E9
// for é) beside UTF-8. With steps, the login is steps of one's own (the password shown as
// typed), else the usual login with a refusal text.
std::string NonAsciiFile(bool steps) {
    return std::string(
               "; Caf\xe9 du Nord \xe2\x98\x8e\n"
               "[Comm]\nPort=COM1\nSpeed=2400\nDatabits=8\nParity=0\nStopBits=0\n"
               "[Modem]\nInit=AT&F ; r\xe9"
               "glage\nConnect=CONNECT\nMaxRetry=5\nDial timeout=60\n"
               "[Host]\nName=Caf\xe9 du Nord\nPhone=555-1234\n"
               "[Login]\nExpect0=ogin:\nRespond0=r\xe9mi\nExpect1=assword:\n") +
           (steps ? "Secret1=0\n" : "") +
           "Wrong1=refus\xe9\nExpect2=Bienvenue \xe0 bord\nRespond2=menu caf\xe9\n"
           "[Execute]\nProgram0=echo d\xe9"
           "but\nProgram1=echo caf\xe9\nProgram2=echo \xe2\x98\x8e\n"
           "[Caf\xe9]\nN\xe9=\xe9t\xe9\nune ligne sans \xe9gal\n";
}

template <class Field = QLineEdit>
Field* FieldNamed(SessionEditor* editor, const char* name) {
    for (Field* e : editor->findChildren<Field*>())
        if (e->accessibleName() == name) return e;
    ADD_FAILURE() << "no field " << name;
    return nullptr;
}

// Typed as a user types: the field's text replaced, or more typed at its end.
void TypeAnew(QLineEdit* field, const char* text) {
    field->selectAll();
    QTest::keyClicks(field, text);
}
void TypeAtEnd(QLineEdit* field, const char* text) {
    field->end(false);
    QTest::keyClicks(field, text);
}
// A character no key of an ASCII keyboard gives, as an input method types it.
void TypeCharacterAtEnd(QLineEdit* field, const char* utf8) {
    field->end(false);
    QTest::sendKeyEvent(QTest::Click, field, Qt::Key_unknown, QString::fromUtf8(utf8),
                        Qt::NoModifier);
}
// A number or a choice stepped by its arrow key, with the keyboard in it: Up (a number
// up, the choice before), or Down (the choice after).
void StepUp(SessionEditor* editor, const char* name, bool up = true) {
    for (QWidget* field : editor->findChildren<QWidget*>())
        if (field->accessibleName() == name) {
            field->setFocus();
            QTest::keyClick(field, up ? Qt::Key_Up : Qt::Key_Down);
            return;
        }
    ADD_FAILURE() << "no field " << name;
}
// A cell of the steps table or a line of the program list, edited to end in more.
template <class Item>
void EndIn(Item* item, const char* text) {
    item->setText(item->text() + text);
}

struct ByteEdit {
    const char* what;
    bool steps;   // which of the two files
    void (*edit)(SessionEditor*);
    const char* line;      // the one line the edit is about, as the file has it
    const char* becomes;   // and as the save leaves it
};

const ByteEdit BYTE_EDITS[] = {
    {"host name typed anew", false,
     [](SessionEditor* e) { TypeAnew(e->Host()->NameField(), "Nord"); }, "Name=Caf\xe9 du Nord\n",
     "Name=Nord\n"},
    {"host name in Latin-1 typed on", false,
     [](SessionEditor* e) { TypeAtEnd(e->Host()->NameField(), "!"); }, "Name=Caf\xe9 du Nord\n",
     "Name=Caf\xe9 du Nord!\n"},
    {"host name in Latin-1 typed on beyond Latin-1", false,
     [](SessionEditor* e) { TypeCharacterAtEnd(e->Host()->NameField(), "\xe2\x82\xac"); },
     "Name=Caf\xe9 du Nord\n", "Name=Caf\xc3\xa9 du Nord\xe2\x82\xac\n"},
    {"init string typed anew", false,
     [](SessionEditor* e) { TypeAnew(FieldNamed(e, "Init string"), "ATZ"); },
     "Init=AT&F ; r\xe9glage\n", "Init=ATZ\n"},
    {"user name typed anew", false,
     [](SessionEditor* e) { TypeAnew(e->Login()->UserField(), "guest"); }, "Respond0=r\xe9mi\n",
     "Respond0=guest\n"},
    {"user name in Latin-1 typed on", false,
     [](SessionEditor* e) { TypeAtEnd(e->Login()->UserField(), "2"); }, "Respond0=r\xe9mi\n",
     "Respond0=r\xe9mi2\n"},
    {"refusal text typed on", false,
     [](SessionEditor* e) { TypeAtEnd(FieldNamed(e, "Refusal text"), "!"); }, "Wrong1=refus\xe9\n",
     "Wrong1=refus\xe9!\n"},
    {"steps answer set anew", true,
     [](SessionEditor* e) { e->Login()->Table()->item(0, 1)->setText("guest"); },
     "Respond0=r\xe9mi\n", "Respond0=guest\n"},
    {"steps refusal in Latin-1 typed on", true,
     [](SessionEditor* e) { EndIn(e->Login()->Table()->item(1, 3), "!"); }, "Wrong1=refus\xe9\n",
     "Wrong1=refus\xe9!\n"},
    {"steps expected text set anew", true,
     [](SessionEditor* e) { e->Login()->Table()->item(2, 0)->setText("Welcome"); },
     "Expect2=Bienvenue \xe0 bord\n", "Expect2=Welcome\n"},
    {"first program line set anew", false,
     [](SessionEditor* e) { e->Programs()->List()->item(0)->setText("echo fin"); },
     "Program0=echo d\xe9"
     "but\n",
     "Program0=echo fin\n"},
    {"program line in Latin-1 typed on", false,
     [](SessionEditor* e) { EndIn(e->Programs()->List()->item(1), "!"); },
     "Program1=echo caf\xe9\n", "Program1=echo caf\xe9!\n"},
    {"program line in UTF-8 typed on", false,
     [](SessionEditor* e) { EndIn(e->Programs()->List()->item(2), "!"); },
     "Program2=echo \xe2\x98\x8e\n", "Program2=echo \xe2\x98\x8e!\n"},
    {"redial limit stepped up", false, [](SessionEditor* e) { StepUp(e, "Redial limit"); },
     "MaxRetry=5\n", "MaxRetry=6\n"},
    {"dial timeout stepped up", false, [](SessionEditor* e) { StepUp(e, "Dial timeout"); },
     "Dial timeout=60\n", "Dial timeout=61\n"},
    {"data bits stepped down", false, [](SessionEditor* e) { StepUp(e, "Data bits"); },
     "Databits=8\n", "Databits=7\n"},
    {"parity stepped on", false, [](SessionEditor* e) { StepUp(e, "Parity", false); }, "Parity=0\n",
     "Parity=1\n"},
    {"stop bits stepped on", false, [](SessionEditor* e) { StepUp(e, "Stop bits", false); },
     "StopBits=0\n", "StopBits=1\n"},
};

void PrintTo(const ByteEdit& edit, std::ostream* os) { *os << edit.what; }

// A row's test name: the words of its what, each begun in capitals.

class EditorBytes : public EditorTest, public testing::WithParamInterface<ByteEdit> {};

// One field changed on one page: the save changes that line alone, in the bytes of the
// file's own text where the edit keeps them, and leaves every other byte as it was.
TEST_P(EditorBytes, OneFieldChangedChangesItsLineAndNoOtherByte) {
    const ByteEdit& edit = GetParam();
    const std::string text = NonAsciiFile(edit.steps);
    const size_t at = text.find(edit.line);
    ASSERT_NE(at, std::string::npos);
    ASSERT_EQ(text.find(edit.line, at + 1), std::string::npos);
    const std::string path = Write("bytes.ini", text);
    SessionEditor* editor = Open(path);
    ASSERT_EQ(editor->Login()->CurrentMode(),
              edit.steps ? LoginPage::Mode::Steps : LoginPage::Mode::UserAndPassword);
    ASSERT_EQ(editor->Programs()->CurrentMode(), ProgramPage::Mode::Programs);
    edit.edit(editor);
    ASSERT_TRUE(editor->Save(true)) << editor->LastFailure().toStdString();
    std::string expected = text;
    expected.replace(at, std::strlen(edit.line), edit.becomes);
    EXPECT_EQ(ReadText(path), expected);
}

INSTANTIATE_TEST_SUITE_P(Table, EditorBytes, testing::ValuesIn(BYTE_EDITS), CaseName<ByteEdit>);

// Every page shows the file's bytes as the directory shows them: UTF-8 as such, anything
// else as Latin-1, one character for each byte, never U+FFFD.
TEST_F(EditorTest, EveryPageShowsSingleByteTextAsItsCharacters) {
    for (bool steps : {false, true}) {
        SCOPED_TRACE(steps ? "steps of one's own" : "the usual login");
        SessionEditor* editor = Open(Write("shown.ini", NonAsciiFile(steps)));
        QStringList shown;
        for (QLineEdit* e : editor->findChildren<QLineEdit*>()) shown << e->text();
        QTableWidget* table = editor->Login()->Table();
        for (int row = 0; row < table->rowCount(); ++row)
            for (int column = 0; column < table->columnCount(); ++column)
                if (table->item(row, column)) shown << table->item(row, column)->text();
        QListWidget* programs = editor->Programs()->List();
        for (int row = 0; row < programs->count(); ++row) shown << programs->item(row)->text();
        for (const QString& s : shown)
            EXPECT_FALSE(s.contains(QChar::ReplacementCharacter)) << s.toStdString();
        EXPECT_EQ(editor->Host()->NameField()->text(), QString::fromUtf8("Caf\xc3\xa9 du Nord"));
        EXPECT_TRUE(shown.contains(QString::fromUtf8("refus\xc3\xa9")))
            << shown.join('|').toStdString();
        ASSERT_EQ(programs->count(), 3);
        EXPECT_EQ(programs->item(0)->text(), QString::fromUtf8("echo d\xc3\xa9"
                                                               "but"));
        EXPECT_EQ(programs->item(2)->text(), QString::fromUtf8("echo \xe2\x98\x8e"));
    }
}

// A picture of the window for people to look at, when the run keeps them.
void Screenshot(QWidget* window, const std::string& name) {
    const QByteArray folder = qgetenv("VELMORA_ARTIFACTS");
    if (folder.isEmpty()) return;
    fs::create_directories(folder.toStdString());
    QApplication::processEvents();
    window->grab().save(QString::fromStdString(folder.toStdString() + "/" + name + ".png"));
}

// Presses a key in the window that has the focus, as a user does.
void Press(int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    QWidget* focus = QApplication::focusWidget();
    ASSERT_NE(focus, nullptr);
    QTest::keyClick(focus, static_cast<Qt::Key>(key), modifiers);
}

void Type(const char* text) {
    QWidget* focus = QApplication::focusWidget();
    ASSERT_NE(focus, nullptr);
    QTest::keyClicks(focus, text);
}

// Any message box that opens is a failure of the flow: it is noted and closed.
class NoBoxes : public QObject {
public:
    NoBoxes() { timer_ = startTimer(50); }
    std::string seen;

protected:
    void timerEvent(QTimerEvent*) override {
        if (QWidget* modal = QApplication::activeModalWidget()) {
            if (auto* box = qobject_cast<QMessageBox*>(modal)) {
                seen += box->text().toStdString() + "\n";
                box->reject();
            }
        }
    }

private:
    int timer_;
};

TEST_F(EditorTest, NewSessionFromTheModemFoundToTheSavedFileByKeysAlone) {
    // The modem on a USB adapter, as udev names it: its by-id link and its ttyUSB name.
    const fs::path byId = dir_ / "dev/serial/by-id/usb-Velmora_modemsim-if00";
    fs::create_directories(byId.parent_path());
    ChildProcess sim(MODEMSIM_TOOL, {"--config", MODEMSIM_EXAMPLE_INI, "--link", byId.string()});
    const std::string pty = sim.ReadyLine();
    ASSERT_FALSE(pty.empty());
    fs::create_symlink(pty, dir_ / "dev/ttyUSB0");

    NoBoxes boxes;
    SessionEditor* editor = Open("");
    std::string saved;
    QObject::connect(editor, &SessionEditor::Saved,
                     [&](const QString& path) { saved = path.toStdString(); });
    editor->show();
    editor->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(editor));
    QTreeWidget* ports = editor->Modem()->List();
    EXPECT_EQ(QApplication::focusWidget(), ports);
    // The modem is chosen as soon as it has answered.
    ASSERT_TRUE(Eventually(
        [&] {
            return ports->currentItem() != nullptr &&
                   ports->currentItem()->text(1).startsWith("modem");
        },
        8000));
    EXPECT_EQ(ports->currentItem()->text(0).toStdString(), "COM1 — usb-Velmora_modemsim-if00");
    ASSERT_TRUE(Eventually([&] { return !editor->Modem()->Search().Running(); }, 8000));
    Screenshot(editor, "editor-new-1-modem");

    Press(Qt::Key_Return);   // Next
    Type("Velmora BBS");
    Press(Qt::Key_Tab);
    Type("555-1234");
    Screenshot(editor, "editor-new-2-host");
    Press(Qt::Key_Return);               // Next
    Press(Qt::Key_U, Qt::AltModifier);   // a user name and a password
    // A button's accelerator clicks it a moment later, as a mouse would.
    ASSERT_TRUE(Eventually(
        [&] { return editor->Login()->Choice(LoginPage::Mode::UserAndPassword)->isChecked(); }));
    Press(Qt::Key_Tab);
    Type("guest");
    Screenshot(editor, "editor-new-3-login");
    Press(Qt::Key_Return);               // Next
    Press(Qt::Key_T, Qt::AltModifier);   // a terminal on the call
    ASSERT_TRUE(Eventually(
        [&] { return editor->Programs()->Choice(ProgramPage::Mode::Terminal)->isChecked(); }));
    Screenshot(editor, "editor-new-4-after-connecting");
    Press(Qt::Key_Return);   // Save
    EXPECT_EQ(boxes.seen, "");

    const std::string expected = (dir_ / "sessions/Velmora BBS.ini").string();
    ASSERT_EQ(saved, expected);
    const std::string link = (dir_ / "config/velmora/dosdevices/com1").string();
    EXPECT_EQ(fs::read_symlink(link), byId);
    EXPECT_EQ(ReadText(expected),
              "[Comm]\n"
              "Port=COM1\n"
              "Speed=115200\n"
              "[Modem]\n"
              "Init=ATE1V1Q0&D2&C1\n"
              "OK=OK\n"
              "Busy=BUSY\n"
              "No dial tone=NO DIAL TONE\n"
              "No carrier=NO CARRIER\n"
              "Error=ERROR\n"
              "Connect=CONNECT\n"
              "[Host]\n"
              "Name=Velmora BBS\n"
              "Phone=555-1234\n"
              "[Login]\n"
              "Expect0=ogin:\n"
              "Respond0=guest\n"
              "Expect1=assword:\n"
              "Secret1=1\n"
              "[Execute]\n"
              "Program0=x-terminal-emulator -e picocom --noreset -b 115200 -f h " +
                  byId.string() + "\n");
    EXPECT_FALSE(editor->isVisible());
    EXPECT_EQ(sim.Wait(true), 0);
}

// What the list says of each port: gone, held by another program (named), silent, a
// modem (its identity and speed); and, for a user without the right, why and the fix.
TEST_F(EditorTest, ThePortListSaysWhatIsKnownOfEachPort) {
    const fs::path dev = dir_ / "dev";
    fs::create_symlink(dir_ / "unplugged", dev / "ttyUSB0");
    // A modem that answers at once, started before the test opens ports it must not
    // inherit.
    const std::string ini = Write("sim.ini", "[Modem]\nIdentity=Velmora modemsim 33600\n");
    ChildProcess sim(MODEMSIM_TOOL, {"--config", ini, "--link", (dev / "ttyACM0").string()});
    ASSERT_FALSE(sim.ReadyLine().empty());
    int heldMaster, heldSlave, silentMaster, silentSlave;
    char held[128], silent[128];
    ASSERT_EQ(::openpty(&heldMaster, &heldSlave, held, nullptr, nullptr), 0);
    ASSERT_EQ(::openpty(&silentMaster, &silentSlave, silent, nullptr, nullptr), 0);
    fs::create_symlink(held, dev / "ttyUSB1");
    fs::create_symlink(silent, dev / "ttyUSB2");
    // Another program holds ttyUSB1 as the dialer holds its port.
    PortHolder holder(held, [](int fd) { ::flock(fd, LOCK_EX); });

    PortSearch search;
    search.Start(PortSearch::SearchRoots(), 200);
    ASSERT_TRUE(Eventually([&] { return !search.Running(); }, 10000));
    std::vector<std::string> said;
    for (const PortState& p : search.Ports()) said.push_back(p.summary.toStdString());
    EXPECT_EQ(said, (std::vector<std::string>{
                        "absent", "held by editor_test (pid " + std::to_string(holder.Pid()) + ")",
                        "no answer", "modem: Velmora modemsim 33600, 115200 bit/s"}));
    EXPECT_NE(search.Ports()[0].detail.toStdString().find("No such file or directory"),
              std::string::npos);
    EXPECT_NE(search.Ports()[3].detail.toStdString().find("ATE1V1Q0&D2&C1"), std::string::npos);

    // A port of root's alone, looked at by a user.
    ::fchmod(silentSlave, 0600);
    ::fchown(silentSlave, 0, 0);
    EXPECT_TRUE(AsNobody([&] {
        PortState s = LookAtPort(probe::NamedDevice(silent), {});
        return s.kind == PortState::Kind::NoPermission &&
               s.detail.toStdString() == std::string(silent) +
                                             ": Permission denied — is your user in the dialout "
                                             "group?\nTo fix it: sudo adduser $USER dialout (then "
                                             "log out and in again)";
    }));
    for (int fd : {heldMaster, heldSlave, silentMaster, silentSlave}) ::close(fd);
}

// A port on which the dialer's call stands, with the dialer alive (also after its
// hand-over, when nothing holds the port), is listed as in a call and sent nothing;
// before, the search wrote "AT\r" into the call. A mark whose dialer has gone counts for
// nothing: that port is probed.
TEST_F(EditorTest, ThePortListSendsNothingIntoADialersCall) {
    int callMaster, callSlave, staleMaster, staleSlave;
    char call[128], stale[128];
    ASSERT_EQ(::openpty(&callMaster, &callSlave, call, nullptr, nullptr), 0);
    ASSERT_EQ(::openpty(&staleMaster, &staleSlave, stale, nullptr, nullptr), 0);
    fs::create_symlink(call, dir_ / "dev" / "ttyUSB0");
    fs::create_symlink(stale, dir_ / "dev" / "ttyUSB1");
    CallMarker dialer(call, CallMarker::Stays);
    CallMarker killed(stale, CallMarker::Gone);

    PortSearch search;
    search.Start(PortSearch::SearchRoots(), 20);
    ASSERT_TRUE(Eventually([&] { return !search.Running(); }, 10000));
    ASSERT_EQ(search.Ports().size(), 2u);
    EXPECT_EQ(search.Ports()[0].kind, PortState::Kind::InCall);
    EXPECT_EQ(search.Ports()[0].summary.toStdString(), "in a call");
    EXPECT_NE(
        search.Ports()[0].detail.toStdString().find("(pid " + std::to_string(dialer.Pid()) + ")"),
        std::string::npos)
        << search.Ports()[0].detail.toStdString();
    EXPECT_EQ(search.Ports()[1].summary.toStdString(), "no answer");
    auto written = [](int master) {
        ::fcntl(master, F_SETFL, ::fcntl(master, F_GETFL) | O_NONBLOCK);
        char bytes[256];
        const ssize_t n = ::read(master, bytes, sizeof bytes);
        return n > 0 ? std::string(bytes, static_cast<size_t>(n)) : std::string();
    };
    EXPECT_EQ(written(callMaster), "");
    EXPECT_NE(written(staleMaster).find("AT\r"), std::string::npos);
    for (int fd : {callMaster, callSlave, staleMaster, staleSlave}) ::close(fd);
}

// Stop ends a search whose ports would each take minutes, and the window answers all along.
TEST_F(EditorTest, StopEndsTheSearchAtOnce) {
    int master, slave;
    char name[128];
    ASSERT_EQ(::openpty(&master, &slave, name, nullptr, nullptr), 0);
    fs::create_symlink(name, dir_ / "dev/ttyUSB0");
    PortSearch search;
    bool stopped = false;
    QObject::connect(&search, &PortSearch::Finished, [&](bool s) { stopped = s; });
    search.Start(PortSearch::SearchRoots(), 60000);
    ASSERT_TRUE(search.Running());
    search.Stop();
    ASSERT_TRUE(Eventually([&] { return !search.Running(); }, 10000));
    EXPECT_TRUE(stopped);
    EXPECT_EQ(search.Ports()[0].kind, PortState::Kind::Stopped);
    ::close(master);
    ::close(slave);
}

// A pseudo-terminal that no program the test starts inherits.
struct Pty {
    Pty() {
        EXPECT_EQ(::openpty(&master, &slave, name, nullptr, nullptr), 0);
        for (int fd : {master, slave}) ::fcntl(fd, F_SETFD, FD_CLOEXEC);
    }
    ~Pty() {
        ::close(master);
        ::close(slave);
    }
    int master = -1, slave = -1;
    char name[128] = {};
};

// After the search, with no Search again: a device unplugged is said to be absent, a
// modem plugged in is added and looked at, and a device plugged in again is looked at
// again. Before, the list kept what the search had found until Search again.
TEST_F(EditorTest, ThePortListFollowsTheMachineAfterTheSearch) {
    const fs::path dev = dir_ / "dev";
    Pty line;
    fs::create_symlink(line.name, dev / "ttyUSB0");
    PortSearch search;
    search.Start(PortSearch::SearchRoots(), 20);
    ASSERT_TRUE(Eventually([&] { return !search.Running(); }, 10000));
    ASSERT_EQ(search.Ports().size(), 1u);
    EXPECT_EQ(search.Ports()[0].kind, PortState::Kind::Silent);

    fs::remove(dev / "ttyUSB0");
    EXPECT_TRUE(Eventually([&] { return search.Ports()[0].kind == PortState::Kind::Absent; }, 5000))
        << search.Ports()[0].summary.toStdString();
    EXPECT_EQ(search.Ports()[0].summary.toStdString(), "absent (unplugged)");
    EXPECT_NE(search.Ports()[0].detail.toStdString().find("unplugged after the search"),
              std::string::npos);

    const std::string ini = Write("sim.ini", "[Modem]\nIdentity=Velmora modemsim 33600\n");
    ChildProcess sim(MODEMSIM_TOOL, {"--config", ini, "--link", (dev / "ttyACM0").string()});
    ASSERT_FALSE(sim.ReadyLine().empty());
    EXPECT_TRUE(Eventually(
        [&] {
            return search.Ports().size() == 2 && search.Ports()[1].kind == PortState::Kind::Modem;
        },
        10000));
    ASSERT_EQ(search.Ports().size(), 2u);
    EXPECT_EQ(search.Ports()[1].summary.toStdString(),
              "modem: Velmora modemsim 33600, 115200 bit/s");

    fs::create_symlink(line.name, dev / "ttyUSB0");
    EXPECT_TRUE(
        Eventually([&] { return search.Ports()[0].kind == PortState::Kind::Silent; }, 10000))
        << search.Ports()[0].summary.toStdString();
    EXPECT_EQ(search.Ports().size(), 2u);
}

QLabel* NoteAbout(QWidget* editor, const QString& key) {
    for (QLabel* label : editor->findChildren<QLabel*>())
        if (label->accessibleName() == "Findings about " + key) return label;
    return nullptr;
}

// The findings about the file's port follow its device: unplugged after the search, the
// port is an error at once, as it would be when the dialer starts.
TEST_F(EditorTest, AnUnpluggedPortIsInTheFindingsWithoutSearchAgain) {
    Pty line;
    fs::create_symlink(line.name, dir_ / "dev/ttyUSB0");
    fs::create_directories(dir_ / "config/velmora/dosdevices");
    fs::create_symlink(dir_ / "dev/ttyUSB0", dir_ / "config/velmora/dosdevices/com1");
    SessionEditor* editor = Open(Write("mine.ini", "[Comm]\nPort=COM1\n"));
    ASSERT_TRUE(Eventually([&] { return !editor->Modem()->Search().Running(); }, 10000));
    QLabel* note = NoteAbout(editor, "Port");
    ASSERT_NE(note, nullptr);
    EXPECT_EQ(note->text().toStdString().find("does not exist"), std::string::npos);

    fs::remove(dir_ / "dev/ttyUSB0");
    EXPECT_TRUE(
        Eventually([&] { return note->text().contains(QStringLiteral("does not exist")); }, 5000))
        << note->text().toStdString();
    const QTreeWidgetItem* row = editor->Modem()->List()->topLevelItem(0);
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(row->text(1).toStdString(), "absent (unplugged)");
}

// The checker's findings beside their field as the user types, and the fields take no
// more than the dialer reads.
TEST_F(EditorTest, FindingsFollowTheTypingBesideTheirFieldAndFieldsTakeWhatTheDialerReads) {
    const std::string path = Write("s.ini", "[Comm]\nPort=ttyNONE\n[Modem]\nOK=OK\nInit=AT\n");
    SessionEditor* editor = Open(path);
    QLabel* port = NoteAbout(editor, "Port");
    QLabel* init = NoteAbout(editor, "Init");
    ASSERT_NE(port, nullptr);
    ASSERT_NE(init, nullptr);
    // Port is cut to the 5 characters the dialer reads, and the field shows what it reads.
    EXPECT_NE(port->text().toStdString().find("Port is 7 characters, more than the 5"),
              std::string::npos)
        << port->text().toStdString();
    EXPECT_NE(port->text().toStdString().find("/dev/ttyNO does not exist"), std::string::npos);
    EXPECT_TRUE(init->text().isEmpty());
    QLineEdit* initField = editor->findChild<QLineEdit*>();
    for (QLineEdit* e : editor->findChildren<QLineEdit*>())
        if (e->accessibleName() == "Init string") initField = e;
    initField->end(false);
    QTest::keyClicks(initField, "Q1");
    editor->show();
    Screenshot(editor, "editor-edit-modem-findings");
    EXPECT_NE(init->text().toStdString().find("turns the modem's result texts off (Q1)"),
              std::string::npos)
        << init->text().toStdString();
    // The summary says where the errors are: the port's and the init string's.
    QLabel* summary = nullptr;
    for (QLabel* l : editor->findChildren<QLabel*>())
        if (l->accessibleName() == "Findings summary") summary = l;
    ASSERT_NE(summary, nullptr);
    EXPECT_EQ(summary->text().toStdString(), "2 errors, 1 warning (The modem)");
    QTest::keyClick(initField, Qt::Key_Backspace);
    QTest::keyClick(initField, Qt::Key_Backspace);
    EXPECT_TRUE(init->text().isEmpty()) << init->text().toStdString();
    EXPECT_EQ(summary->text().toStdString(), "1 error, 1 warning (The modem)");

    struct Length {
        const char* field;
        int most;
    };
    const Length LENGTHS[] = {{"Port name", 5},
                              {"Init string", 19},
                              {"Host's name", 79},
                              {"Phone number", 15},
                              {"Dial prefix", 19}};
    for (const Length& row : LENGTHS) {
        SCOPED_TRACE(row.field);
        QLineEdit* field = nullptr;
        for (QLineEdit* e : editor->findChildren<QLineEdit*>())
            if (e->accessibleName() == row.field) field = e;
        ASSERT_NE(field, nullptr);
        EXPECT_EQ(field->maxLength(), row.most);
    }
    // The number shares the dial command's buffer with the prefix, and takes only what a
    // dial string takes.
    QLineEdit* number = editor->Host()->NumberField();
    QLineEdit* prefix = nullptr;
    for (QLineEdit* e : editor->findChildren<QLineEdit*>())
        if (e->accessibleName() == "Dial prefix") prefix = e;
    prefix->selectAll();
    QTest::keyClicks(prefix, "ATD");
    EXPECT_EQ(number->maxLength(), 16);
    QTest::keyClicks(number, "555;1234x,W9");
    EXPECT_EQ(number->text().toStdString(), "5551234,W9");
}

// The settings of the dial and the line: a number in a spin box, a choice in a combo box,
// each bound to its key.
struct SettingField {
    const char* what;
    const char* field;   // its name on the accessibility bus
    const char* section;
    const char* key;
    const char* given;   // the file's value
    int shown;           // what the field shows for it
    int byDefault;       // and where the file has no such key
    int chosen;          // the user's choice, neither of the two
};

const SettingField SETTING_FIELDS[] = {
    {"redial limit", "Redial limit", "Modem", "MaxRetry", "3", 3, 10, 25},
    {"dial timeout", "Dial timeout", "Modem", "Dial timeout", "45", 45, 60, 90},
    {"data bits", "Data bits", "Comm", "Databits", "7", 7, 8, 6},
    {"parity", "Parity", "Comm", "Parity", "2", 2, 0, 1},
    {"stop bits", "Stop bits", "Comm", "StopBits", "2", 2, 0, 1},
};

void PrintTo(const SettingField& field, std::ostream* os) { *os << field.what; }

// The line end of a section of SettingsFile: [Modem]'s lines end in CR LF, the others' in
// LF alone.
const char* LineEnd(const std::string& section) { return section == "Modem" ? "\r\n" : "\n"; }

// A file of one's own around one line of [Comm] or [Modem] (none: empty).
std::string SettingsFile(const std::string& section, const std::string& line) {
    return "; the line to my BBS\n[Comm]\nPort=COM2\n" + (section == "Comm" ? line : "") +
           "Speed=2400\n\n[Modem]\r\nOK=OK\r\n" + (section == "Modem" ? line : "") +
           "Dial=ATDP\n[Host]\nName=Mine\nPhone=5551234\n[Mine]\nMaxRetry=99\n";
}

// What the field shows, as a number, and what it says.
int ShownValue(QWidget* field) {
    if (auto* spin = qobject_cast<QSpinBox*>(field)) return spin->value();
    return qobject_cast<QComboBox*>(field)->currentData().toInt();
}
QString ShownWords(QWidget* field) {
    if (auto* spin = qobject_cast<QSpinBox*>(field)) return spin->text();
    return qobject_cast<QComboBox*>(field)->currentText();
}

// Set as a user sets it with the keys: the number typed anew, the choice moved to from
// the first.
void SetByKeys(QWidget* field, int value) {
    if (auto* spin = qobject_cast<QSpinBox*>(field)) {
        spin->selectAll();
        QTest::keyClicks(spin, QString::number(value));
        return;
    }
    auto* box = qobject_cast<QComboBox*>(field);
    const int at = box->findData(value);
    ASSERT_GE(at, 0) << value;
    QTest::keyClick(box, Qt::Key_Home);
    for (int i = 0; i < at; ++i) QTest::keyClick(box, Qt::Key_Down);
}

class EditorSetting : public EditorTest, public testing::WithParamInterface<SettingField> {
protected:
    QWidget* Field(SessionEditor* editor) { return FieldNamed<QWidget>(editor, GetParam().field); }
};

// The field shows the file's value and changes its line alone, with the line end of its
// section; the rest of the file, the same key in a section the dialer does not read
// among it, keeps every byte.
TEST_P(EditorSetting, ShowsTheFilesValueAndWritesOnlyItsLine) {
    const SettingField& s = GetParam();
    const std::string line = std::string(s.key) + "=" + s.given + LineEnd(s.section);
    const std::string text = SettingsFile(s.section, line);
    const std::string path = Write("setting.ini", text);
    SessionEditor* editor = Open(path);
    QWidget* field = Field(editor);
    ASSERT_NE(field, nullptr);
    EXPECT_EQ(ShownValue(field), s.shown);
    SetByKeys(field, s.chosen);
    EXPECT_EQ(ShownValue(field), s.chosen);
    ASSERT_TRUE(editor->Save(true)) << editor->LastFailure().toStdString();
    std::string expected = text;
    const std::string becomes =
        std::string(s.key) + "=" + std::to_string(s.chosen) + LineEnd(s.section);
    expected.replace(expected.find(line), line.size(), becomes);
    EXPECT_EQ(ReadText(path), expected);
}

// Without the key the field shows the dialer's default, and a file saved untouched is not
// written; a choice adds the one line to its section.
TEST_P(EditorSetting, ShowsTheDefaultWithoutTheKeyAndAddsOnlyItsLine) {
    const SettingField& s = GetParam();
    const std::string text = SettingsFile("", "");
    const std::string path = Write("setting.ini", text);
    SessionEditor* editor = Open(path);
    QWidget* field = Field(editor);
    ASSERT_NE(field, nullptr);
    EXPECT_EQ(ShownValue(field), s.byDefault);
    ASSERT_TRUE(editor->Save(true));
    EXPECT_EQ(ReadText(path), text);

    editor = Open(path);
    SetByKeys(Field(editor), s.chosen);
    ASSERT_TRUE(editor->Save(true)) << editor->LastFailure().toStdString();
    const std::vector<std::string> before = Lines(text), after = Lines(ReadText(path));
    ASSERT_EQ(after.size(), before.size() + 1) << ReadText(path);
    size_t added = 0;
    while (added < before.size() && before[added] == after[added]) ++added;
    EXPECT_EQ(after[added].substr(0, after[added].find_last_not_of("\r\n") + 1),
              std::string(s.key) + "=" + std::to_string(s.chosen));
    EXPECT_TRUE(std::equal(before.begin() + static_cast<long>(added), before.end(),
                           after.begin() + static_cast<long>(added) + 1))
        << ReadText(path);
    // Within its own section: the nearest section above it is the key's.
    std::string above;
    for (size_t i = added; i-- > 0;)
        if (after[i].rfind('[', 0) == 0) {
            above = after[i].substr(0, after[i].find(']') + 1);
            break;
        }
    EXPECT_EQ(above, std::string("[") + s.section + "]");
}

INSTANTIATE_TEST_SUITE_P(Table, EditorSetting, testing::ValuesIn(SETTING_FIELDS),
                         CaseName<SettingField>);

// A wheel turned over a field, as the user sends it.
bool TurnWheel(QWidget* field, int angle) {
    const QPointF at(field->width() / 2.0, field->height() / 2.0);
    QWheelEvent event(at, field->mapToGlobal(at), QPoint(), QPoint(0, angle), Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(field, &event);
    return event.isAccepted();
}

// A wheel turned to scroll a page, over a number or a choice on the way, leaves it as it
// was (and goes on to the page), so that the file keeps a setting the user never chose;
// with the keyboard in the field, the wheel steps it as ever.
TEST_F(EditorTest, AWheelPassingOverANumberOrAChoiceChangesNothing) {
    const std::string text = SettingsFile("Comm", "Parity=2\n");
    const std::string path = Write("wheel.ini", text);
    SessionEditor* editor = Open(path);
    editor->show();
    editor->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(editor));
    for (const char* name : {"Redial limit", "Dial timeout", "Data bits", "Parity", "Stop bits"}) {
        SCOPED_TRACE(name);
        QWidget* field = FieldNamed<QWidget>(editor, name);
        ASSERT_NE(field, nullptr);
        ASSERT_FALSE(field->hasFocus());
        const int before = ShownValue(field);
        for (int angle : {120, -120, -120}) EXPECT_FALSE(TurnWheel(field, angle));
        EXPECT_EQ(ShownValue(field), before);
    }
    ASSERT_TRUE(editor->Save(true));
    EXPECT_EQ(ReadText(path), text);

    editor = Open(path);
    editor->show();
    editor->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(editor));
    QWidget* parity = FieldNamed<QWidget>(editor, "Parity");
    parity->setFocus();
    ASSERT_TRUE(parity->hasFocus());
    TurnWheel(parity, -120);
    EXPECT_EQ(ShownValue(parity), 3);
    ASSERT_TRUE(editor->Save(true));
    EXPECT_NE(ReadText(path).find("Parity=3\n"), std::string::npos) << ReadText(path);

    // The choices of the other pages: the host's character set of a terminal on the call,
    // and what the host shows after a good login.
    const std::string bbs = ReadText(EXAMPLES_DIR "/bbs.ini");
    const std::string copy = Write("bbs.ini", bbs);
    editor = Open(copy);
    editor->show();
    editor->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(editor));
    for (const char* name : {"The host's character set", "Prompt after the login"}) {
        SCOPED_TRACE(name);
        QWidget* field = FieldNamed<QWidget>(editor, name);
        ASSERT_NE(field, nullptr);
        auto* box = qobject_cast<QComboBox*>(field);
        if (box == nullptr) box = qobject_cast<QComboBox*>(field->parentWidget());
        ASSERT_NE(box, nullptr);
        const QString before = box->currentText();
        for (int angle : {120, -120, -120}) TurnWheel(box, angle);
        EXPECT_EQ(box->currentText(), before);
    }
    ASSERT_TRUE(editor->Save(true));
    EXPECT_EQ(ReadText(copy), bbs);
}

// A value outside what a field offers is shown as the dialer uses it, with the checker's
// finding below the field, and not put within the field's bounds: the file keeps it
// until the user sets another, and then the field offers its own bounds again.
TEST_F(EditorTest, AValueTheFieldDoesNotOfferIsShownAndFlaggedNotMadeToFit) {
    struct Case {
        const char* field;
        const char* section;
        const char* key;
        const char* given;
        int shown;
        const char* finding;   // part of the note below the field
        int chosen;            // what the user then sets
    };
    const Case CASES[] = {
        {"Redial limit", "Modem", "MaxRetry", "-1", -1, "below 0: the dialer gives up", 4},
        {"Redial limit", "Modem", "MaxRetry", "40000", -25536,
         "it wraps and the dialer uses -25536", 4},
        {"Dial timeout", "Modem", "Dial timeout", "0", 0, "reads as 0: the dialer dials again", 30},
        {"Dial timeout", "Modem", "Dial timeout", "-5", -5, "no countdown runs", 30},
        {"Dial timeout", "Modem", "Dial timeout", "20000", 20000, "more than the 16383 seconds",
         30},
        {"Data bits", "Comm", "Databits", "9", 9, "takes 5 to 8 data bits, and refuses 9", 7},
        {"Data bits", "Comm", "Databits", "-1", 255, "the dialer uses 255", 7},
        {"Parity", "Comm", "Parity", "5", 5, "and refuses 5", 1},
        {"Stop bits", "Comm", "StopBits", "3", 3, "and refuses 3", 2},
    };
    for (const Case& c : CASES) {
        SCOPED_TRACE(std::string(c.key) + "=" + c.given);
        const std::string line = std::string(c.key) + "=" + c.given + "\n";
        const std::string text = SettingsFile(c.section, line);
        const std::string path = Write("outside.ini", text);
        SessionEditor* editor = Open(path);
        QWidget* field = FieldNamed<QWidget>(editor, c.field);
        ASSERT_NE(field, nullptr);
        EXPECT_EQ(ShownValue(field), c.shown);
        EXPECT_TRUE(ShownWords(field).contains(QString::number(c.shown)))
            << ShownWords(field).toStdString();
        QLabel* note = NoteAbout(editor, c.key);
        ASSERT_NE(note, nullptr);
        EXPECT_FALSE(note->isHidden());
        EXPECT_NE(note->text().toStdString().find(c.finding), std::string::npos)
            << note->text().toStdString();
        // The note lies on the field's own page, right below it (a line on the field's
        // bounds between them at most).
        QWidget* page = field->parentWidget();
        EXPECT_TRUE(page == editor->Modem() || page == editor->Host());
        EXPECT_EQ(note->parentWidget(), page);
        int fieldRow = -1, noteRow = -1;
        QFormLayout::ItemRole role;
        for (QFormLayout* form : page->findChildren<QFormLayout*>()) {
            if (form->indexOf(field) < 0) continue;
            form->getWidgetPosition(field, &fieldRow, &role);
            form->getWidgetPosition(note, &noteRow, &role);
        }
        ASSERT_GE(fieldRow, 0);
        EXPECT_GT(noteRow, fieldRow);
        EXPECT_LE(noteRow, fieldRow + 2);
        ASSERT_TRUE(editor->Save(true));
        EXPECT_EQ(ReadText(path), text);

        editor = Open(path);
        field = FieldNamed<QWidget>(editor, c.field);
        SetByKeys(field, c.chosen);
        EXPECT_TRUE(NoteAbout(editor, c.key)->isHidden())
            << NoteAbout(editor, c.key)->text().toStdString();
        // The file's value is offered no more.
        if (auto* spin = qobject_cast<QSpinBox*>(field)) {
            EXPECT_FALSE(spin->minimum() <= c.shown && c.shown <= spin->maximum())
                << spin->minimum() << " to " << spin->maximum();
        } else {
            EXPECT_EQ(qobject_cast<QComboBox*>(field)->findData(c.shown), -1);
        }
        ASSERT_TRUE(editor->Save(true));
        std::string expected = text;
        expected.replace(expected.find(line), line.size(),
                         std::string(c.key) + "=" + std::to_string(c.chosen) + "\n");
        EXPECT_EQ(ReadText(path), expected);
    }
    // For people to look at: both pages with such values.
    SessionEditor* editor =
        Open(Write("both.ini",
                   "[Comm]\nPort=COM2\nDatabits=9\n[Modem]\nOK=OK\nMaxRetry=-1\n"
                   "Dial timeout=0\n"));
    editor->show();
    for (const EditorPage* page :
         {static_cast<EditorPage*>(editor->Modem()), static_cast<EditorPage*>(editor->Host())}) {
        editor->ShowPage(page);
        Screenshot(editor, "editor-settings-outside-" +
                               std::string(page == editor->Host() ? "host" : "modem"));
    }
}

// A file that cannot be written is said, and the editor keeps what the user typed.
TEST_F(EditorTest, ASaveThatFailsIsSaidAndLosesNothing) {
    const std::string path = Write("ro.ini", "[Host]\nName=Old\n");
    ::chmod(path.c_str(), 0444);   // the dialer's writer leaves such a file alone, even for root
    SessionEditor* editor = Open(path);
    editor->show();
    QLineEdit* name = editor->Host()->NameField();
    name->selectAll();
    QTest::keyClicks(name, "New");
    EXPECT_FALSE(editor->Save(true));
    EXPECT_FALSE(editor->LastFailure().isEmpty());
    EXPECT_NE(editor->LastFailure().toStdString().find("ro.ini could not be saved"),
              std::string::npos)
        << editor->LastFailure().toStdString();
    EXPECT_TRUE(editor->isVisible());
    EXPECT_EQ(name->text().toStdString(), "New");
    EXPECT_EQ(ReadText(path), "[Host]\nName=Old\n");
    ::chmod(path.c_str(), 0644);
    // Another program writing the file: said at once, with the window never stopped.
    {
        PortHolder writer(path.c_str(), [](int fd) { ::flock(fd, LOCK_EX); });
        EXPECT_FALSE(editor->Save(true));
        EXPECT_NE(editor->LastFailure().toStdString().find("locked by another program"),
                  std::string::npos)
            << editor->LastFailure().toStdString();
    }
    EXPECT_TRUE(editor->Save(true));
    EXPECT_EQ(ReadText(path), "[Host]\nName=New\n");

    // A new session whose folder cannot be made.
    Write("sessions", "a file where the folder should be");
    SessionEditor* fresh = Open("");
    QTest::keyClicks(fresh->Host()->NameField(), "Somewhere");
    EXPECT_FALSE(fresh->Save(true));
    EXPECT_NE(fresh->LastFailure().toStdString().find("cannot be made"), std::string::npos);
    EXPECT_EQ(fresh->Host()->NameField()->text().toStdString(), "Somewhere");
}

// Answers the next message box with the button of that text, and keeps what it said.
class BoxAnswer : public QObject {
public:
    explicit BoxAnswer(QString button) : button_(std::move(button)) { startTimer(20); }
    std::string said;
    bool plain = true;   // every box it answered showed its text as plain text

protected:
    void timerEvent(QTimerEvent*) override {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box) return;
        said += box->text().toStdString();
        plain = plain && box->textFormat() == Qt::PlainText;
        for (QAbstractButton* b : box->buttons())
            if (b->text() == button_) b->click();
    }

private:
    QString button_;
};

// Errors are shown before the file is saved for dialling, never accepted in silence.
TEST_F(EditorTest, ErrorsAreShownBeforeTheSave) {
    SessionEditor* editor = NewSessionOn("ttyNO");
    {
        BoxAnswer back("&Go back");
        EXPECT_FALSE(editor->Save());
        EXPECT_NE(back.said.find("/dev/ttyNO does not exist"), std::string::npos) << back.said;
        EXPECT_FALSE(fs::exists(dir_ / "sessions/Nowhere.ini"));
        EXPECT_TRUE(editor->isVisible());
    }
    BoxAnswer anyway("Save &anyway");
    EXPECT_TRUE(editor->Save());
    EXPECT_TRUE(fs::exists(dir_ / "sessions/Nowhere.ini"));
}

// A box's text names values and paths of the file: shown as their characters, never as
// markup (a port "<b>tt" in bold).
TEST_F(EditorTest, ItsBoxesShowTheFilesTextsAsPlainText) {
    SessionEditor* editor = NewSessionOn("<b>ttyNO");
    {
        BoxAnswer back("&Go back");
        EXPECT_FALSE(editor->Save());
        EXPECT_NE(back.said.find("/dev/<b>tt does not exist"), std::string::npos) << back.said;
        EXPECT_TRUE(back.plain) << "the errors' box";
    }
}

// The login and what follows it, read back from a file as the choices they are, and
// each choice written as the dialer reads it.
TEST_F(EditorTest, TheLoginAndTheProgramsAreReadAsTheirChoicesAndWrittenBack) {
    struct Case {
        const char* file;
        LoginPage::Mode login;
        ProgramPage::Mode programs;
    };
    const Case CASES[] = {
        {EXAMPLES_DIR "/bbs.ini", LoginPage::Mode::Myself, ProgramPage::Mode::Terminal},
        {EXAMPLES_DIR "/pppd.ini", LoginPage::Mode::UserAndPassword, ProgramPage::Mode::Ppp},
        {EXAMPLES_DIR "/demo.ini", LoginPage::Mode::UserAndPassword, ProgramPage::Mode::Nothing},
        {"[Login]\nExpect0=Name?\nRespond0=me\nExpect1=Name?\nRespond1=again\n[Execute]\nProgram0="
         "a\n"
         "Program1=b\n",
         LoginPage::Mode::Steps, ProgramPage::Mode::Programs},
    };
    for (const Case& c : CASES) {
        SCOPED_TRACE(c.file);
        const std::string file = c.file[0] == '/' ? c.file : Write("case.ini", c.file);
        SessionEditor* editor = Open(file);
        EXPECT_EQ(editor->Login()->CurrentMode(), c.login);
        EXPECT_EQ(editor->Programs()->CurrentMode(), c.programs);
    }
    // From the usual login to steps of one's own and back to none: no key left behind.
    const std::string path = Write("login.ini",
                                   "[Login]\nExpect0=ogin:\nRespond0=me\n"
                                   "Expect1=assword:\nWrong1=incorrect\n"
                                   "Expect2=PPP\nRespond2=ppp\n[Execute]\n"
                                   "Program0=/usr/sbin/pppd call provider\n");
    SessionEditor* editor = Open(path);
    editor->show();
    EXPECT_EQ(editor->Login()->CurrentMode(), LoginPage::Mode::UserAndPassword);
    editor->Login()->Choice(LoginPage::Mode::Steps)->click();
    QTableWidget* table = editor->Login()->Table();
    ASSERT_EQ(table->rowCount(), 3);
    table->item(2, 1)->setText("pppp");
    editor->ShowPage(editor->Login());
    Screenshot(editor, "editor-edit-login-steps");
    editor->Programs()->Choice(ProgramPage::Mode::Nothing)->click();
    ASSERT_TRUE(editor->Save(true)) << editor->LastFailure().toStdString();
    // Only the answer changed: the password step's Secret, which reads 1 when missing,
    // is not added.
    EXPECT_EQ(ReadText(path),
              "[Login]\nExpect0=ogin:\nRespond0=me\nExpect1=assword:\n"
              "Wrong1=incorrect\nExpect2=PPP\nRespond2=pppp\n"
              "[Execute]\nProgram0=\n");
    editor = Open(path);
    editor->show();
    editor->Login()->Choice(LoginPage::Mode::Myself)->click();
    ASSERT_TRUE(editor->Save(true));
    EXPECT_EQ(ReadText(path),
              "[Login]\nExpect0=\nRespond0=\nExpect1=\nWrong1=\nExpect2=\n"
              "Respond2=\n[Execute]\nProgram0=\n");

    // A step's answer asked for as typed (Secret0=0) stays so when the table changes.
    const std::string shown = Write("shown.ini",
                                    "[Login]\nExpect0=PIN?\nSecret0=0\nExpect1=ok\n"
                                    "Respond1=go\n");
    editor = Open(shown);
    EXPECT_EQ(editor->Login()->CurrentMode(), LoginPage::Mode::Steps);
    editor->Login()->Table()->item(1, 1)->setText("run");
    ASSERT_TRUE(editor->Save(true));
    EXPECT_EQ(ReadText(shown), "[Login]\nExpect0=PIN?\nSecret0=0\nExpect1=ok\nRespond1=run\n");
}

// A modem that already has a COM name keeps it: no second link is made, and the file that
// names it opens with its row as the list's current one, not chosen again.
TEST_F(EditorTest, AModemWithAComNameKeepsItAndAFileStartsAtItsOwnPort) {
    const std::string ini = Write("sim.ini", "[Modem]\nIdentity=Acme 2400\n");
    ChildProcess sim(MODEMSIM_TOOL, {"--config", ini, "--com", "4"});
    const std::string pty = sim.ReadyLine();
    ASSERT_FALSE(pty.empty());
    SessionEditor* editor = Open("");
    QTreeWidget* ports = editor->Modem()->List();
    ASSERT_TRUE(Eventually([&] { return !editor->Modem()->Search().Running(); }, 8000));
    ASSERT_EQ(ports->topLevelItemCount(), 1);
    // Named by the device its link leads to.
    EXPECT_EQ(ports->topLevelItem(0)->text(0).toStdString(), "COM4 — " + pty);
    for (QLineEdit* e : editor->findChildren<QLineEdit*>())
        if (e->accessibleName() == "Port name") {
            EXPECT_EQ(e->text().toStdString(), "COM4");
        }
    std::vector<std::string> links;
    for (const auto& entry : fs::directory_iterator(dir_ / "config/velmora/dosdevices"))
        links.push_back(entry.path().filename().string());
    EXPECT_EQ(links, std::vector<std::string>{"com4"});

    const std::string path = Write("mine.ini", "[Comm]\nPort=COM4\nSpeed=2400\n");
    editor = Open(path);
    ports = editor->Modem()->List();
    ASSERT_TRUE(Eventually([&] { return !editor->Modem()->Search().Running(); }, 8000));
    ASSERT_NE(ports->currentItem(), nullptr);
    EXPECT_EQ(ports->currentItem(), ports->topLevelItem(0));
    ASSERT_TRUE(editor->Save(true));
    EXPECT_EQ(ReadText(path), "[Comm]\nPort=COM4\nSpeed=2400\n");   // the file's speed kept
}

// Every control can be reached from the keyboard by its own letter: no two on a page (with
// the dialog's buttons) share one, which would make Alt and the letter move between them
// rather than act; and every control has a name for the accessibility bus.
TEST_F(EditorTest, EachPagesAcceleratorsAreTheirOwnAndEveryControlHasAName) {
    SessionEditor* editor = Open("");
    auto letter = [](const QString& text) {
        int at = text.indexOf('&');
        return at >= 0 && at + 1 < text.size() ? text[at + 1].toLower() : QChar();
    };
    auto lettersOf = [&](QWidget* root, bool pagesToo) {
        std::vector<std::pair<QChar, QString>> out;
        for (QAbstractButton* b : root->findChildren<QAbstractButton*>()) {
            if (!pagesToo && editor->Pages()->isAncestorOf(b)) continue;
            if (!letter(b->text()).isNull()) out.push_back({letter(b->text()), b->text()});
        }
        for (QLabel* l : root->findChildren<QLabel*>()) {
            if (!pagesToo && editor->Pages()->isAncestorOf(l)) continue;
            if (l->buddy() && !letter(l->text()).isNull())
                out.push_back({letter(l->text()), l->text()});
        }
        return out;
    };
    const auto dialog = lettersOf(editor, false);
    for (int i = 0; i < editor->Pages()->count(); ++i) {
        QWidget* page = editor->Page(i);
        SCOPED_TRACE(page->accessibleName().toStdString());
        auto all = lettersOf(page, true);
        all.insert(all.end(), dialog.begin(), dialog.end());
        for (size_t a = 0; a < all.size(); ++a)
            for (size_t b = a + 1; b < all.size(); ++b)
                EXPECT_NE(all[a].first, all[b].first)
                    << all[a].second.toStdString() << " and " << all[b].second.toStdString();
        for (QWidget* w : page->findChildren<QWidget*>()) {
            if (!(w->focusPolicy() & Qt::TabFocus) || qobject_cast<QLabel*>(w)) continue;
            if (w->parentWidget() && w->parentWidget()->inherits("QAbstractScrollArea")) continue;
            if (w->inherits("QScrollBar")) continue;
            EXPECT_FALSE(w->accessibleName().isEmpty()) << w->metaObject()->className();
        }
    }
}

// The terminal's line takes the port's device, speed and flow control as [Comm] gives them.
TEST_F(EditorTest, TheTerminalLineFollowsThePortsSettings) {
    struct Case {
        const char* comm;
        const char* line;
    };
    const Case CASES[] = {
        {"", "x-terminal-emulator -e picocom --noreset -b 19200 -f h /dev/ttyS0"},
        {"Port=ttyUSB1\nSpeed=57600\nOutxCtsFlow=0\n",
         "x-terminal-emulator -e picocom --noreset -b 57600 -f s /dev/ttyUSB1"},
        {"Port=COM2\nOutxCtsFlow=0\nfOutX=0\n",
         "x-terminal-emulator -e picocom --noreset -b 19200 -f n /dev/ttyS1"},
    };
    for (const Case& c : CASES) {
        SCOPED_TRACE(c.comm);
        const std::string path = Write("t.ini", std::string("[Comm]\n") + c.comm);
        SessionEditor* editor = Open(path);
        editor->Programs()->Choice(ProgramPage::Mode::Terminal)->click();
        ASSERT_TRUE(editor->Save(true));
        EXPECT_EQ(ReadText(path),
                  std::string("[Comm]\n") + c.comm + "[Execute]\nProgram0=" + c.line + "\n");
    }
    // A new speed chosen afterwards follows into the line.
    const std::string path = Write("t.ini", "[Comm]\nPort=ttyUSB1\n");
    SessionEditor* editor = Open(path);
    editor->Programs()->Choice(ProgramPage::Mode::Terminal)->click();
    for (QLineEdit* e : editor->findChildren<QLineEdit*>())
        if (e->accessibleName() == "Speed in bit/s") {
            e->selectAll();
            QTest::keyClicks(e, "2400");
        }
    ASSERT_TRUE(editor->Save(true));
    EXPECT_NE(ReadText(path).find("-b 2400 -f h /dev/ttyUSB1"), std::string::npos)
        << ReadText(path);
}

// The host's character set picks the terminal's line: a CP437 or Latin-1 host's output
// goes through velmora-charset, a UTF-8 host's line is the one written before the
// question was asked. Each line reads back as the terminal with its character set, so
// a file opened and saved again keeps its choice.
TEST_F(EditorTest, TheHostsCharacterSetChoosesTheTerminalsLineAndIsReadBackFromIt) {
    struct Case {
        const char* item;
        const char* line;
    };
    const Case CASES[] = {
        {"CP437",
         "x-terminal-emulator -e velmora-charset CP437 picocom --noreset -b 19200 -f h /dev/ttyS0"},
        {"Latin-1",
         "x-terminal-emulator -e velmora-charset ISO-8859-1 picocom --noreset -b 19200 "
         "-f h /dev/ttyS0"},
        {"UTF-8", "x-terminal-emulator -e picocom --noreset -b 19200 -f h /dev/ttyS0"},
    };
    for (const Case& c : CASES) {
        SCOPED_TRACE(c.item);
        const std::string path = Write("t.ini", "[Comm]\nPort=COM1\n");
        SessionEditor* editor = Open(path);
        ProgramPage* page = editor->Programs();
        page->Choice(ProgramPage::Mode::Terminal)->click();
        QComboBox* charset = page->Charset();
        ASSERT_TRUE(charset->isEnabled());
        const int index = charset->findText(c.item, Qt::MatchStartsWith);
        ASSERT_GE(index, 0);
        charset->setCurrentIndex(index);
        emit charset->activated(index);
        ASSERT_TRUE(editor->Save(true));
        EXPECT_EQ(ReadText(path),
                  std::string("[Comm]\nPort=COM1\n[Execute]\nProgram0=") + c.line + "\n");

        SessionEditor* again = Open(path);
        EXPECT_TRUE(again->Programs()->Choice(ProgramPage::Mode::Terminal)->isChecked());
        EXPECT_TRUE(again->Programs()->Charset()->currentText().startsWith(c.item));
        // Only the terminal has a host's character set.
        again->Programs()->Choice(ProgramPage::Mode::Nothing)->click();
        EXPECT_FALSE(again->Programs()->Charset()->isEnabled());
    }
}

// A terminal line for a host's character set follows the port and its speed as the
// plain line does, keeping its character set, each keystroke checked once with it.
TEST_F(EditorTest, TheCharacterSetsTerminalLineFollowsThePortAndItsSpeed) {
    struct Case {
        const char* item;
        const char* charset;   // the words before picocom's
    };
    const Case CASES[] = {
        {"CP437", "velmora-charset CP437 "},
        {"Latin-1", "velmora-charset ISO-8859-1 "},
        {"UTF-8", ""},
    };
    for (const Case& c : CASES) {
        SCOPED_TRACE(c.item);
        const std::string path = Write(
            "t.ini", std::string("[Comm]\nPort=COM1\n[Execute]\nProgram0=x-terminal-emulator -e ") +
                         c.charset + "picocom --noreset -b 19200 -f h /dev/ttyS0\n");
        SessionEditor* editor = Open(path);
        ProgramPage* page = editor->Programs();
        ASSERT_TRUE(page->Choice(ProgramPage::Mode::Terminal)->isChecked());
        ASSERT_TRUE(page->Charset()->currentText().startsWith(c.item));
        QLineEdit* port = FieldNamed(editor, "Port name");
        ASSERT_NE(port, nullptr);
        int before = editor->Checks();
        TypeAnew(port, "COM2");
        EXPECT_EQ(editor->Checks() - before, 4);   // one a keystroke
        QLineEdit* speed = FieldNamed(editor, "Speed in bit/s");
        ASSERT_NE(speed, nullptr);
        before = editor->Checks();
        TypeAnew(speed, "2400");
        EXPECT_EQ(editor->Checks() - before, 4);
        EXPECT_TRUE(page->Choice(ProgramPage::Mode::Terminal)->isChecked());
        EXPECT_TRUE(page->Charset()->currentText().startsWith(c.item));
        ASSERT_TRUE(editor->Save(true));
        EXPECT_NE(ReadText(path).find(std::string("Program0=x-terminal-emulator -e ") + c.charset +
                                      "picocom --noreset -b 2400 -f h /dev/ttyS1\n"),
                  std::string::npos)
            << ReadText(path);
    }
}

// One keystroke is checked once, also where the terminal line follows it: the line is
// brought up to date within the keystroke's change, not by a second change after it.
TEST_F(EditorTest, OneKeystrokeIsCheckedOnceWithTheTerminalLineThatFollowsIt) {
    struct Case {
        const char* field;
        const char* comm;
        const char* typed;
        const char* line;   // the terminal line after the keystroke
    };
    const Case CASES[] = {
        {"Port name", "Port=COM\n", "2", "-b 19200 -f h /dev/ttyS1"},
        {"Speed in bit/s", "Port=COM2\nSpeed=960\n", "0", "-b 9600 -f h /dev/ttyS1"},
        {"Host's name", "Port=COM2\n", "A", "-b 19200 -f h /dev/ttyS1"},
    };
    for (const Case& c : CASES) {
        SCOPED_TRACE(c.field);
        SessionEditor* editor = Open(Write("once.ini", std::string("[Comm]\n") + c.comm));
        editor->Programs()->Choice(ProgramPage::Mode::Terminal)->click();
        QLineEdit* field = FieldNamed(editor, c.field);
        ASSERT_NE(field, nullptr);
        const int before = editor->Checks();
        TypeAtEnd(field, c.typed);
        EXPECT_EQ(editor->Checks() - before, 1);
        ASSERT_EQ(editor->Programs()->List()->count(), 1);
        EXPECT_TRUE(editor->Programs()->List()->item(0)->text().endsWith(c.line))
            << editor->Programs()->List()->item(0)->text().toStdString();
        EXPECT_TRUE(editor->Programs()->Choice(ProgramPage::Mode::Terminal)->isChecked());
    }
}

// A finding is marked on the page that shows its key: a field's key on the field's own
// page (the dial prefix lies on the host's, though [Modem] is the modem's), a key no
// field shows on the page whose choices write its section, the dialer's own state and
// the file as a whole on none.
TEST_F(EditorTest, AFindingBelongsToThePageThatShowsItsKey) {
    struct Case {
        const char* section;
        const char* key;
        const char* page;    // null: none
        const char* field;   // the field of the key, where it has one
    };
    const Case CASES[] = {
        {"Comm", "Port", "The modem", "Port name"},
        {"comm", "SPEED", "The modem", "Speed in bit/s"},
        {"Modem", "Init", "The modem", "Init string"},
        {"Modem", "OK", "The modem", nullptr},
        {"Comm", "OutxCtsFlow", "The modem", nullptr},
        {"Modem", "", "The modem", nullptr},
        {"Host", "Name", "The host", "Host's name"},
        {"Host", "Phone", "The host", "Phone number"},
        {"Modem", "Dial", "The host", "Dial prefix"},
        {"MODEM", "dial", "The host", "Dial prefix"},
        {"Modem", "MaxRetry", "The host", "Redial limit"},
        {"modem", "DIAL TIMEOUT", "The host", "Dial timeout"},
        {"Comm", "Databits", "The modem", "Data bits"},
        {"Comm", "Parity", "The modem", "Parity"},
        {"Comm", "StopBits", "The modem", "Stop bits"},
        {"Device", "Hangup", "The host", nullptr},
        {"Login", "Expect0", "The login", nullptr},
        {"Login", "", "The login", nullptr},
        {"Execute", "Program3", "After connecting", nullptr},
        {"Window", "XPosition", nullptr, nullptr},
        {"Mine", "Anything", nullptr, nullptr},
        {"", "", nullptr, nullptr},
    };
    SessionEditor* editor = Open("");
    for (const Case& c : CASES) {
        SCOPED_TRACE(std::string("[") + c.section + "] " + c.key);
        const check::Finding finding{1, check::Severity::Error, "wrong", c.section, c.key};
        const int page = editor->PageOf(finding);
        if (!c.page) {
            EXPECT_EQ(page, -1);
            continue;
        }
        ASSERT_GE(page, 0);
        QWidget* shown = editor->Page(page);
        EXPECT_EQ(shown->accessibleName().toStdString(), c.page);
        if (c.field) {
            EXPECT_TRUE(shown->isAncestorOf(FieldNamed<QWidget>(editor, c.field)));
        }
    }
}

// The row the user moves to with the keys is the user's choice; until then the first
// modem is, and a row the list makes current by itself is not.
TEST_F(EditorTest, MovingInThePortListChoosesThePort) {
    int master, slave;
    char other[128];
    ASSERT_EQ(::openpty(&master, &slave, other, nullptr, nullptr), 0);
    fs::create_symlink(other, dir_ / "dev/ttyUSB0");
    const std::string ini = Write("sim.ini", "[Modem]\nIdentity=Acme 2400\n");
    ChildProcess sim(MODEMSIM_TOOL, {"--config", ini, "--com", "4"});
    ASSERT_FALSE(sim.ReadyLine().empty());
    SessionEditor* editor = Open("");
    editor->show();
    editor->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(editor));
    QTreeWidget* ports = editor->Modem()->List();
    QLineEdit* port = nullptr;
    for (QLineEdit* e : editor->findChildren<QLineEdit*>())
        if (e->accessibleName() == "Port name") port = e;
    ASSERT_TRUE(Eventually([&] { return port->text() == "COM4"; }, 8000));
    EXPECT_EQ(ports->currentItem(), ports->topLevelItem(1));
    QTest::keyClick(ports, Qt::Key_Up);
    EXPECT_EQ(ports->currentItem(), ports->topLevelItem(0));
    EXPECT_EQ(port->text().toStdString(), "COM1");
    EXPECT_EQ(fs::read_symlink(dir_ / "config/velmora/dosdevices/com1"), dir_ / "dev/ttyUSB0");
    editor->Modem()->Search().Stop();
    ASSERT_TRUE(Eventually([&] { return !editor->Modem()->Search().Running(); }, 8000));
    ::close(master);
    ::close(slave);
}

// Lines and steps of one's own, typed in with the keys: Enter ends the cell, not the editor.
TEST_F(EditorTest, ProgramLinesAndStepsAreTypedIntoTheirLists) {
    const std::string path = Write("own.ini", "[Host]\nName=Own\n");
    SessionEditor* editor = Open(path);
    editor->show();
    editor->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(editor));
    editor->ShowPage(editor->Programs());
    editor->Programs()->Choice(ProgramPage::Mode::Programs)->click();
    for (QAbstractButton* b : editor->Programs()->findChildren<QAbstractButton*>())
        if (b->accessibleName() == "Add a program") b->click();
    Type("minicom -D /dev/ttyS1");
    Press(Qt::Key_Return);
    ASSERT_TRUE(Eventually([&] {
        return editor->Programs()->List()->item(0)->text() == QString("minicom -D /dev/ttyS1");
    })) << editor->Programs()->List()->item(0)->text().toStdString();
    EXPECT_TRUE(editor->isVisible());
    editor->ShowPage(editor->Login());
    editor->Login()->Choice(LoginPage::Mode::Steps)->click();
    for (QAbstractButton* b : editor->Login()->findChildren<QAbstractButton*>())
        if (b->accessibleName() == "Add a step") b->click();
    QTableWidget* table = editor->Login()->Table();
    ASSERT_EQ(table->rowCount(), 1);
    table->editItem(table->item(0, 0));
    Type("Name?");
    Press(Qt::Key_Return);
    // The view takes the cell's text a moment later, once the key is handled.
    ASSERT_TRUE(Eventually([&] { return table->item(0, 0)->text() == QString("Name?"); }))
        << table->item(0, 0)->text().toStdString();
    EXPECT_TRUE(editor->isVisible());
    ASSERT_TRUE(editor->Save(true)) << editor->LastFailure().toStdString();
    EXPECT_EQ(ReadText(path),
              "[Host]\nName=Own\n[Execute]\nProgram0=minicom -D /dev/ttyS1\n"
              "[Login]\nExpect0=Name?\nSecret0=1\n");
}

// Where the keyboard is: the widget with the focus, by its name on the accessibility bus.
std::string FocusName() {
    QWidget* focus = QApplication::focusWidget();
    return focus ? focus->accessibleName().toStdString() : "(none)";
}

void ShowActive(SessionEditor* editor) {
    editor->show();
    editor->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(editor));
}

// The steps table is one field of the page: one Tab or Shift+Tab leaves it, from the
// table and from a cell being edited, whose text is kept (Tab went from cell to cell, 26
// times round a table of five steps, and round and round while a cell was edited).
TEST_F(EditorTest, TabAndShiftTabLeaveTheStepsTableAtOnce) {
    SessionEditor* editor = Open(Write("steps.ini",
                                       "[Login]\nExpect0=Name?\nRespond0=me\nExpect1=Code?\n"
                                       "Respond1=42\nExpect2=Room?\nRespond2=7\nExpect3=Go?\n"
                                       "Respond3=y\nExpect4=Ready\nRespond4=ok\n"));
    ShowActive(editor);
    editor->ShowPage(editor->Login());
    ASSERT_EQ(editor->Login()->CurrentMode(), LoginPage::Mode::Steps);
    QTableWidget* table = editor->Login()->Table();
    ASSERT_EQ(table->rowCount(), 5);
    struct Case {
        const char* what;
        Qt::Key key;
        const char* typed;   // into the cell, edited: none, the table alone
        const char* reached;
    };
    const Case CASES[] = {
        {"Tab from the table", Qt::Key_Tab, nullptr, "Add a step"},
        {"Shift+Tab from the table", Qt::Key_Backtab, nullptr, "steps of my own"},
        {"Tab from a cell being edited", Qt::Key_Tab, "Floor?", "Add a step"},
        {"Shift+Tab from a cell being edited", Qt::Key_Backtab, "Desk?", "steps of my own"},
    };
    for (const Case& c : CASES) {
        SCOPED_TRACE(c.what);
        table->setFocus();
        table->setCurrentCell(1, 0);
        if (c.typed) {
            Press(Qt::Key_F2);
            Press(Qt::Key_A, Qt::ControlModifier);
            Type(c.typed);
        }
        auto inTable = [&] {
            QWidget* focus = QApplication::focusWidget();
            return focus == table || table->isAncestorOf(focus);
        };
        ASSERT_TRUE(inTable());
        int presses = 0;
        while (inTable() && presses < 60) {
            Press(c.key);
            ++presses;
        }
        EXPECT_EQ(presses, 1);
        EXPECT_EQ(FocusName(), c.reached);
        if (c.typed) {
            EXPECT_EQ(table->item(1, 0)->text().toStdString(), c.typed);
        }
    }
    // The arrows still move between the cells, and the edits are in the script.
    table->setFocus();
    table->setCurrentCell(1, 0);
    Press(Qt::Key_Right);
    EXPECT_EQ(table->currentColumn(), 1);
    Press(Qt::Key_Down);
    EXPECT_EQ(table->currentRow(), 2);
    ASSERT_TRUE(editor->Save(true)) << editor->LastFailure().toStdString();
    EXPECT_NE(ReadText(editor->Path().toStdString()).find("Expect1=Desk?\n"), std::string::npos);
}

// Each page opens with the keyboard at its first field, however it came to be shown
// (the login's and the programs' pages had it on the page itself, where no key did
// anything); only a page that the arrows move to in Edit's list of pages leaves the
// keyboard in the list, so that the next arrow picks the next page, not a port or a
// login of the page.
TEST_F(EditorTest, EachPageOpensAtItsFirstField) {
    struct Step {
        const char* what;
        std::function<void(SessionEditor*)> act;
        int page;
        const char* focused;
    };
    auto click = [](QAbstractButton* button) { QTest::mouseClick(button, Qt::LeftButton); };
    auto pickRow = [](SessionEditor* editor, int row) {
        QListWidget* pages = nullptr;
        for (QListWidget* l : editor->findChildren<QListWidget*>())
            if (l->accessibleName() == "Pages") pages = l;
        ASSERT_NE(pages, nullptr);
        QTest::mouseClick(pages->viewport(), Qt::LeftButton, {},
                          pages->visualItemRect(pages->item(row)).center());
    };
    const Step NEW_STEPS[] = {
        {"the window opened", [](SessionEditor*) {}, 0, "Serial ports"},
        {"Enter for Next", [](SessionEditor*) { Press(Qt::Key_Return); }, 1, "Host's name"},
        {"Next clicked", [&](SessionEditor* e) { click(e->NextButton()); }, 2,
         "I log in myself, in the terminal"},
        {"Ctrl+PgDown", [](SessionEditor*) { Press(Qt::Key_PageDown, Qt::ControlModifier); }, 3,
         "nothing"},
        {"Ctrl+PgUp", [](SessionEditor*) { Press(Qt::Key_PageUp, Qt::ControlModifier); }, 2,
         "I log in myself, in the terminal"},
        {"Back clicked", [&](SessionEditor* e) { click(e->BackButton()); }, 1, "Host's name"},
    };
    const Step EDIT_STEPS[] = {
        {"the window opened", [](SessionEditor*) {}, 0, "Serial ports"},
        {"a page clicked in the list", [&](SessionEditor* e) { pickRow(e, 2); }, 2,
         "steps of my own"},
        {"Ctrl+PgDown", [](SessionEditor*) { Press(Qt::Key_PageDown, Qt::ControlModifier); }, 3,
         "programs of my own"},
        {"an arrow in the list",
         [&](SessionEditor* e) {
             pickRow(e, 3);
             Press(Qt::Key_Backtab);   // from the first field back to the list
             Press(Qt::Key_Up);
         },
         2, "Pages"},
        {"Tab from the list", [](SessionEditor*) { Press(Qt::Key_Tab); }, 2, "steps of my own"},
    };
    const std::string own = Write("own.ini",
                                  "[Host]\nName=Own\n[Login]\nExpect0=Name?\nRespond0=me\n"
                                  "[Execute]\nProgram0=minicom\n");
    for (const auto& [mode, path, steps] :
         {std::tuple{"New", std::string(),
                     std::vector<Step>(std::begin(NEW_STEPS), std::end(NEW_STEPS))},
          std::tuple{"Edit", own,
                     std::vector<Step>(std::begin(EDIT_STEPS), std::end(EDIT_STEPS))}}) {
        SCOPED_TRACE(mode);
        SessionEditor* editor = Open(path);
        ShowActive(editor);
        for (const Step& s : steps) {
            SCOPED_TRACE(s.what);
            s.act(editor);
            EXPECT_EQ(editor->Pages()->currentIndex(), s.page);
            EXPECT_TRUE(Eventually([&] { return FocusName() == s.focused; }, 2000))
                << "the focus is at " << FocusName() << ", not at " << s.focused;
        }
        editor->Modem()->Search().Stop();
        EXPECT_TRUE(Eventually([&] { return !editor->Modem()->Search().Running(); }, 8000));
        editor->hide();
    }
}

const char CLEAN_FILE[] =
    "[Comm]\nPort=COM1\nSpeed=19200\n[Modem]\nInit=ATZ\nOK=OK\n[Host]\nName=Clean\n"
    "Phone=555-1234\n";

// The findings list is a stop of Tab only while it holds a finding: empty, Tab goes past
// it to the buttons (it took a Tab of its own, and showed nothing).
TEST_F(EditorTest, TabGoesPastTheFindingsListWhileItIsEmpty) {
    struct Case {
        const char* what;
        std::string text;
        int stops;   // of Tab at the list, once round the window
    };
    const Case CASES[] = {
        {"no finding", CLEAN_FILE, 0},
        {"a finding no page shows", std::string(CLEAN_FILE) + "[Window]\nXPosition=abc\n", 1},
    };
    for (const Case& c : CASES) {
        SCOPED_TRACE(c.what);
        SessionEditor* editor = Open(Write("findings.ini", c.text));
        ShowActive(editor);
        QListWidget* findings = editor->Findings();
        ASSERT_EQ(findings->count(), c.stops)
            << (findings->count() ? findings->item(0)->text().toStdString() : "");
        std::vector<QWidget*> chain;
        QWidget* start = QApplication::focusWidget();
        for (int i = 0; i < 60 && (chain.empty() || chain.back() != start); ++i) {
            Press(Qt::Key_Tab);
            chain.push_back(QApplication::focusWidget());
        }
        EXPECT_EQ(chain.back(), start);
        EXPECT_EQ(std::count(chain.begin(), chain.end(), findings), c.stops);
        EXPECT_EQ(std::count(chain.begin(), chain.end(), editor->SaveButton()), 1);
        editor->Modem()->Search().Stop();
        EXPECT_TRUE(Eventually([&] { return !editor->Modem()->Search().Running(); }, 8000));
        editor->hide();
    }
}

// The usual login waits, after the password, for what the host shows after a good login,
// so that its refusal text sends the script back to the user name and the password is
// asked for again: a ready choice brings the answer such hosts want, and a text typed
// without an answer is kept, the answer asked for at each call (it was dropped).
TEST_F(EditorTest, TheUsualLoginWaitsForTheGoodLoginsTextAndKeepsItWithoutAnAnswer) {
    struct Case {
        const char* what;
        const char* typed;   // into the field of the text after a good login
        int chosen;          // or the ready choice of this row (-1: none)
        const char* answer;
        const char* login;   // the [Login] section saved, its keys in any order
        const char* note;    // the page says
    };
    const Case CASES[] = {
        {"a text typed without an answer", "Welcome to", -1, "",
         "[Login]\nExpect0=ogin:\nRespond0=me\nExpect1=assword:\nSecret1=1\nWrong1=incorrect\n"
         "Expect2=Welcome to\nSecret2=0\n",
         "the dialer asks you for it at each call"},
        {"a text typed with its answer", "Main menu", -1, "g",
         "[Login]\nExpect0=ogin:\nRespond0=me\nExpect1=assword:\nSecret1=1\nWrong1=incorrect\n"
         "Expect2=Main menu\nRespond2=g\n",
         ""},
        {"the ready choice of a provider starting PPP", "", 2, "",
         "[Login]\nExpect0=ogin:\nRespond0=me\nExpect1=assword:\nSecret1=1\nWrong1=incorrect\n"
         "Expect2=PPP\nRespond2=ppp\n",
         ""},
        {"nothing after a good login", "", -1, "",
         "[Login]\nExpect0=ogin:\nRespond0=me\nExpect1=assword:\nSecret1=1\n",
         "a refused password is not noticed here"},
        {"an answer without the text it answers", "", -1, "menu",
         "[Login]\nExpect0=ogin:\nRespond0=me\nExpect1=assword:\nSecret1=1\n",
         "Nor is the answer: it is sent only once that text has come"},
    };
    auto named = [](QWidget* root, const QString& name) {
        for (QLineEdit* e : root->findChildren<QLineEdit*>())
            if (e->accessibleName() == name) return e;
        return static_cast<QLineEdit*>(nullptr);
    };
    for (const Case& row : CASES) {
        SCOPED_TRACE(row.what);
        const std::string path = Write("login.ini", "[Host]\nName=BBS\n");
        SessionEditor* editor = Open(path);
        editor->show();
        LoginPage* login = editor->Login();
        login->Choice(LoginPage::Mode::UserAndPassword)->click();
        QTest::keyClicks(login->UserField(), "me");
        QLineEdit* then = named(login, "Prompt after the login");
        ASSERT_NE(then, nullptr);
        QTest::keyClicks(then, row.typed);
        if (row.chosen >= 0) {
            auto* choices = login->findChild<QComboBox*>();
            ASSERT_NE(choices, nullptr);
            choices->setCurrentIndex(row.chosen);
            emit choices->activated(row.chosen);
        }
        QTest::keyClicks(named(login, "Answer after the login"), row.answer);
        QLabel* note = nullptr;
        for (QLabel* l : login->findChildren<QLabel*>())
            if (l->accessibleName() == "About the text after a good login") note = l;
        ASSERT_NE(note, nullptr);
        if (*row.note) {
            EXPECT_TRUE(note->isVisibleTo(login));
            EXPECT_NE(note->text().toStdString().find(row.note), std::string::npos)
                << note->text().toStdString();
        } else {
            EXPECT_FALSE(note->isVisibleTo(login)) << note->text().toStdString();
        }
        ASSERT_TRUE(editor->Save(true)) << editor->LastFailure().toStdString();
        // The keys of [Login], in any order.
        std::vector<std::string> saved = Lines(ReadText(path)), wanted = Lines(row.login);
        saved.erase(saved.begin(), saved.begin() + 2);   // [Host] and its name
        std::sort(saved.begin(), saved.end());
        std::sort(wanted.begin(), wanted.end());
        EXPECT_EQ(saved, wanted);

        // Read back as the usual login it is.
        editor = Open(path);
        EXPECT_EQ(editor->Login()->CurrentMode(), LoginPage::Mode::UserAndPassword);
        EXPECT_EQ(named(editor->Login(), "Prompt after the login")->text().toStdString(),
                  row.chosen >= 0 ? "PPP" : row.typed);
    }
}

// Keys of steps the table cannot show (a negative step a Goto leads to, a step far beyond
// the others) are left as they are when the script is written.
TEST_F(EditorTest, StepsTheTableCannotShowAreKept) {
    const std::string path =
        Write("far.ini", "[Login]\nExpect0=a\nRespond0=b\nExpect-1=back\nExpect5000=far\n");
    SessionEditor* editor = Open(path);
    editor->Login()->Choice(LoginPage::Mode::Myself)->click();
    ASSERT_TRUE(editor->Save(true));
    EXPECT_EQ(ReadText(path), "[Login]\nExpect0=\nRespond0=\nExpect-1=back\nExpect5000=far\n");

    // So with programs: a line past the list's end stays unread, however the list grows.
    const std::string programs =
        Write("gap.ini", "[Execute]\nProgram0=a\nProgram2=z\nProgram7=y\n");
    editor = Open(programs);
    editor->Programs()->Choice(ProgramPage::Mode::Programs)->click();
    auto* item = new QListWidgetItem("b");
    item->setFlags(item->flags() | Qt::ItemIsEditable);
    editor->Programs()->List()->addItem(item);
    item->setText("b ");   // an edit, as the user's
    ASSERT_TRUE(editor->Save(true));
    EXPECT_EQ(ReadText(programs),
              "[Execute]\nProgram0=a\nProgram2=\nProgram7=y\nProgram1=\"b \"\n");
}

// Cancel asks before it loses what the user typed, and only then: a new file that holds
// only the port search's choice closes at once.
TEST_F(EditorTest, CancelAsksOnlyWhenSomethingTypedWouldBeLost) {
    const std::string ini = Write("sim.ini", "[Modem]\nIdentity=Acme 2400\n");
    ChildProcess sim(MODEMSIM_TOOL, {"--config", ini, "--com", "4"});
    ASSERT_FALSE(sim.ReadyLine().empty());
    SessionEditor* editor = Open("");
    editor->show();
    ASSERT_TRUE(Eventually([&] { return !editor->Modem()->Search().Running(); }, 8000));
    {
        NoBoxes boxes;
        editor->reject();
        EXPECT_EQ(boxes.seen, "");
        EXPECT_FALSE(editor->isVisible());
    }
    editor = Open("");
    editor->show();
    QTest::keyClicks(editor->Host()->NameField(), "Mine");
    {
        BoxAnswer keep("&Keep editing");
        editor->reject();
        EXPECT_NE(keep.said.find("lose your changes"), std::string::npos);
        EXPECT_TRUE(editor->isVisible());
    }
    BoxAnswer discard("&Discard the changes");
    editor->reject();
    EXPECT_FALSE(editor->isVisible());
}

// Edit's pages, for people to look at: the pppd example, each page from the list.
TEST_F(EditorTest, EditShowsEachPageFromItsList) {
    SessionEditor* editor = Open(EXAMPLES_DIR "/pppd.ini");
    editor->show();
    QListWidget* pages = nullptr;
    for (QListWidget* l : editor->findChildren<QListWidget*>())
        if (l->accessibleName() == "Pages") pages = l;
    ASSERT_NE(pages, nullptr);
    EXPECT_TRUE(pages->isVisible());
    EXPECT_FALSE(editor->NextButton()->isVisible());
    const char* const NAMES[] = {"modem", "host", "login", "after-connecting"};
    for (int i = 0; i < pages->count(); ++i) {
        pages->setCurrentRow(i);
        EXPECT_EQ(editor->Pages()->currentIndex(), i);
        Screenshot(editor, std::string("editor-edit-") + std::to_string(i + 1) + "-" + NAMES[i]);
    }
}

const char OPENED[] =
    "; my BBS\n[Comm]\nPort=COM1\nSpeed=2400\n[Modem]\nOK=OK\n[Host]\nName=Old\nPhone=555-0100\n"
    "[Login]\nExpect0=ogin:\nRespond0=me\n[Month]\nCalls=2\n";

// Save writes only into the file the editor opened, and not over a key that someone else
// has changed since: a file deleted, moved away, put in another's place or changed so is
// said and left as it is, with everything typed still in the editor. A change since in a
// key the user did not edit is kept, also where it put a new file under the name (the
// dialer's close, another editor's save).
TEST_F(EditorTest, SaveWritesOnlyIntoTheFileItOpenedAndOverNobodysChange) {
    struct Case {
        const char* name;
        std::function<void(const std::string& path)> meanwhile;
        const char* says;   // empty: saved, into the file as it then is
        std::string saved = {};
    };
    const std::string path = (dir_ / "mine.ini").string();
    // Another editor of the same file, which changes one key and saves.
    auto otherEditor = [this](const char* field, const char* value) {
        return [this, field, value](const std::string& file) {
            SessionEditor* other = Open(file);
            QLineEdit* edit = std::string(field) == "Name" ? other->Host()->NameField()
                                                           : other->Host()->NumberField();
            edit->selectAll();
            QTest::keyClicks(edit, value);
            ASSERT_TRUE(other->Save(true)) << other->LastFailure().toStdString();
        };
    };
    const std::string NEW_NAME(OPENED);
    auto named = [](std::string text, const std::string& from, const std::string& to) {
        return text.replace(text.find(from), from.size(), to);
    };
    const Case CASES[] = {
        {"deleted", [](const std::string& file) { fs::remove(file); },
         "has been deleted or moved away"},
        {"moved away",
         [this](const std::string& file) { fs::rename(file, dir_ / "elsewhere.ini"); },
         "has been deleted or moved away"},
        {"another file put in its place",
         [this](const std::string& file) {
             Write("other.ini", "[Host]\nName=Someone else\n[Comm]\nPort=COM3\n");
             fs::rename(dir_ / "other.ini", file);
         },
         "is no longer the file you opened"},
        {"the same key saved by another editor", otherEditor("Name", "Theirs"),
         "[Host] Name: the file now has \"Theirs\", yours is \"Mine\""},
        {"the same key changed in place",
         [named](const std::string& file) {
             std::ofstream(file, std::ios::binary | std::ios::trunc)
                 << named(OPENED, "Name=Old", "Name=Edited");
         },
         "[Host] Name: the file now has \"Edited\", yours is \"Mine\""},
        {"another key saved by another editor", otherEditor("Phone", "555-0199"), "",
         named(named(OPENED, "Name=Old", "Name=Mine"), "555-0100", "555-0199")},
        {"the dialer's statistics written",
         [](const std::string& file) {
             WritePrivateProfileString("Month", "Calls", "3", file.c_str());
             WritePrivateProfileString("Total", "Calls", "9", file.c_str());
         },
         "",
         named(named(OPENED, "Name=Old", "Name=Mine"), "Calls=2\n", "Calls=3\n[Total]\nCalls=9\n")},
        {"the same key saved with the same value", otherEditor("Name", "Mine"), "",
         named(OPENED, "Name=Old", "Name=Mine")},
    };
    for (const Case& row : CASES) {
        SCOPED_TRACE(row.name);
        fs::remove(dir_ / "elsewhere.ini");
        Write("mine.ini", OPENED);
        SessionEditor* editor = Open(path);
        editor->show();
        QLineEdit* name = editor->Host()->NameField();
        name->selectAll();
        QTest::keyClicks(name, "Mine");
        row.meanwhile(path);
        const bool existed = fs::exists(path);
        const std::string before = ReadText(path);
        if (!*row.says) {
            ASSERT_TRUE(editor->Save(true)) << editor->LastFailure().toStdString();
            EXPECT_EQ(ReadText(path), row.saved);
            continue;
        }
        EXPECT_FALSE(editor->Save(true));
        EXPECT_NE(editor->LastFailure().toStdString().find(row.says), std::string::npos)
            << editor->LastFailure().toStdString();
        EXPECT_EQ(fs::exists(path), existed);
        EXPECT_EQ(ReadText(path), before);
        EXPECT_TRUE(editor->isVisible());
        EXPECT_EQ(name->text().toStdString(), "Mine");
        if (fs::exists(dir_ / "elsewhere.ini")) {
            EXPECT_EQ(ReadText((dir_ / "elsewhere.ini").string()), OPENED);
        }
    }
}

// What the profile writer leaves after writes of keys (a value changed on its line, a key
// added to its section, a section added at the end) is the file opened; anything else
// under the name is another file.
TEST(SessionSave, TheWritersRewriteIsTheFileOpenedAndAnythingElseAnotherFile) {
    struct Case {
        const char* what;
        const char* now;
        bool same;
    };
    const char OPENED_TEXT[] = "; mine\r\n[Host]\r\nName=Old\r\n\r\n[Month]\r\nCalls=2";
    const Case CASES[] = {
        {"unchanged", "; mine\r\n[Host]\r\nName=Old\r\n\r\n[Month]\r\nCalls=2", true},
        {"a value changed", "; mine\r\n[Host]\r\nName=New\r\n\r\n[Month]\r\nCalls=3", true},
        {"a key added to its section",
         "; mine\r\n[Host]\r\nName=Old\r\nPhone=1\r\n\r\n[Month]\r\nCalls=2", true},
        {"a section added at the end",
         "; mine\r\n[Host]\r\nName=Old\r\n\r\n[Month]\r\nCalls=2\r\n[Total]\r\nCalls=9\r\n", true},
        {"a comment changed", "; yours\r\n[Host]\r\nName=Old\r\n\r\n[Month]\r\nCalls=2", false},
        {"a line gone", "; mine\r\n[Host]\r\n\r\n[Month]\r\nCalls=2", false},
        {"lines in another order", "; mine\r\n[Month]\r\nCalls=2\r\n[Host]\r\nName=Old\r\n", false},
        {"a comment added", "; mine\r\n[Host]\r\n; note\r\nName=Old\r\n\r\n[Month]\r\nCalls=2",
         false},
        {"another session", "[Host]\nName=Someone else\n", false},
        {"empty", "", false},
    };
    for (const Case& row : CASES) {
        SCOPED_TRACE(row.what);
        EXPECT_EQ(RewrittenByKeys(OPENED_TEXT, row.now), row.same);
    }
}

// Answers the next file dialog with a file.
class FileAnswer : public QObject {
public:
    explicit FileAnswer(QString file) : file_(std::move(file)) { startTimer(20); }
    bool asked = false;
    QString suggested;

protected:
    void timerEvent(QTimerEvent*) override {
        auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        if (!dialog) return;
        asked = true;
        if (!dialog->selectedFiles().isEmpty()) suggested = dialog->selectedFiles().constFirst();
        // Typed into its name field, as a user does.
        if (auto* name = dialog->findChild<QLineEdit*>("fileNameEdit")) name->setText(file_);
        static_cast<QDialog*>(dialog)->accept();   // QFileDialog keeps its own protected
    }

private:
    QString file_;
};

// What the box of a save that could not be made offers: the session saved whole as a new
// file (every setting of the file as it was opened, with the changes), the file reloaded
// as it is now, or back to the editor with nothing lost.
TEST_F(EditorTest, ASaveThatFoundTheFileGoneOrReplacedOffersANewFileOrAReload) {
    const std::string path = Write("mine.ini", OPENED);
    SessionEditor* editor = Open(path);
    editor->show();
    QString saved;
    QObject::connect(editor, &SessionEditor::Saved, [&](const QString& p) { saved = p; });
    QLineEdit* name = editor->Host()->NameField();
    name->selectAll();
    QTest::keyClicks(name, "Mine");
    fs::remove(path);
    {
        BoxAnswer back("&Go back");
        EXPECT_FALSE(editor->Save());
        EXPECT_NE(back.said.find("has been deleted or moved away"), std::string::npos);
        EXPECT_TRUE(editor->isVisible());
        EXPECT_FALSE(fs::exists(path));
    }
    {
        // Its own name is offered, free again.
        BoxAnswer box("Save as a &New File…");
        const std::string kept = (dir_ / "kept.ini").string();
        FileAnswer file(QString::fromStdString(kept));
        EXPECT_TRUE(editor->Save());
        EXPECT_TRUE(file.asked);
        EXPECT_EQ(file.suggested.toStdString(), path);
        EXPECT_EQ(ReadText(kept), std::string(OPENED).replace(std::string(OPENED).find("Name=Old"),
                                                              8, "Name=Mine"));
        EXPECT_EQ(saved.toStdString(), kept);
        EXPECT_FALSE(editor->isVisible());
    }

    // Reload shows the file that now stands under the name.
    Write("mine.ini", OPENED);
    editor = Open(path);
    editor->show();
    editor->Host()->NameField()->selectAll();
    QTest::keyClicks(editor->Host()->NameField(), "Mine");
    Write("other.ini", "[Host]\nName=Someone else\n");
    fs::rename(dir_ / "other.ini", path);
    {
        BoxAnswer reload("&Reload the File");
        EXPECT_FALSE(editor->Save());
        EXPECT_NE(reload.said.find("is no longer the file you opened"), std::string::npos);
    }
    EXPECT_TRUE(editor->isVisible());
    EXPECT_EQ(editor->Host()->NameField()->text().toStdString(), "Someone else");
    editor->Host()->NameField()->selectAll();
    QTest::keyClicks(editor->Host()->NameField(), "Mine again");
    ASSERT_TRUE(editor->Save(true)) << editor->LastFailure().toStdString();
    EXPECT_EQ(ReadText(path), "[Host]\nName=Mine again\n");
}

// Save judges the file, not whether its port is free at this moment: a port that another
// program has now (the dialer in a call on it holds all three) is no error of the session,
// so Save neither stops at a box whose default is Go back nor opens the port to find out.
TEST_F(EditorTest, SaveGoesThroughWhileAnotherProgramHasThePort) {
    struct Holder {
        const char* name;
        bool flock;
        bool exclusive;
        bool uucpLock;
    };
    const Holder HOLDERS[] = {
        {"a flock", true, false, false},
        {"a live UUCP lock", false, false, true},
        {"the dialer's flock, exclusive mode and UUCP lock", true, true, true}};
    fs::create_directories(dir_ / "config/velmora/dosdevices");
    for (const Holder& row : HOLDERS) {
        SCOPED_TRACE(row.name);
        int master, slave;
        char pty[128];
        ASSERT_EQ(::openpty(&master, &slave, pty, nullptr, nullptr), 0);
        const fs::path link = dir_ / "config/velmora/dosdevices/com1";
        fs::remove(link);
        fs::create_symlink(pty, link);
        const std::string path =
            Write("call.ini", "[Comm]\nPort=COM1\n[Modem]\nOK=OK\n[Host]\nName=Old\n");
        PortHolder holder(pty, [row](int fd) {
            if (row.exclusive) ::ioctl(fd, TIOCEXCL);
            if (row.flock) ::flock(fd, LOCK_EX);
        });
        const std::string base = std::string(pty).substr(std::string(pty).rfind('/') + 1);
        const fs::path lock = dir_ / "lock" / ("LCK.." + base);
        if (row.uucpLock) {
            char pid[16];
            std::snprintf(pid, sizeof pid, "%10d\n", holder.Pid());
            std::ofstream(lock) << pid;
        }
        SessionEditor* editor = Open(path);
        editor->show();
        ASSERT_TRUE(Eventually([&] { return !editor->Modem()->Search().Running(); }, 8000));
        QLineEdit* name = editor->Host()->NameField();
        name->selectAll();
        QTest::keyClicks(name, "New");
        NoBoxes boxes;
        EXPECT_TRUE(editor->Save());
        EXPECT_EQ(boxes.seen, "");
        EXPECT_EQ(ReadText(path), "[Comm]\nPort=COM1\n[Modem]\nOK=OK\n[Host]\nName=New\n");
        fs::remove(lock);
        ::close(master);
        ::close(slave);
    }
}

}   // namespace
