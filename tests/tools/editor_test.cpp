// The session editor: a file opened and saved keeps every byte it does not change; the
// pages driven by the keys a user presses; the findings beside the field they are about;
// the lengths the dialer reads; a save that cannot be written.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <QApplication>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QStackedWidget>
#include <QTest>
#include <QTreeWidget>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tests/common/child_process.h"
#include "tests/common/files.h"
#include "tests/common/forked_child.h"
#include "tools/editor/host_page.h"
#include "tools/editor/login_page.h"
#include "tools/editor/modem_page.h"
#include "tools/editor/program_page.h"
#include "tools/editor/session_editor.h"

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
    }
    void TearDown() override {
        ::unsetenv("VELMORA_DEVICE_ROOT");
        ::unsetenv("XDG_CONFIG_HOME");
        ::unsetenv("VELMORA_LOCK_DIR");
        fs::remove_all(dir_);
    }
    std::string Write(const std::string& name, const std::string& text) {
        std::string path = (dir_ / name).string();
        std::ofstream(path, std::ios::binary) << text;
        return path;
    }
    // An editor of path (empty: New), kept until the test ends.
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
};

std::vector<RoundTrip> RoundTrips() {
    std::vector<RoundTrip> out;
    for (const char* example : {"bbs.ini", "pppd.ini", "demo.ini", "modemsim.ini"})
        out.push_back({example, ReadText(std::string(EXAMPLES_DIR) + "/" + example)});
    out.push_back({"CR LF, comments, unknown keys and the dialer's state", CRLF_FILE});
    out.push_back({"LF with no end on its last line", "[Host]\nName=A\nPhone=1"});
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
        // A file without a name gets one line more; one with a name, one line changed.
        EXPECT_EQ(differ, 1) << ReadText(path);
        EXPECT_NE(ReadText(path).find("Name=New name"), std::string::npos);
    }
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
    QTRY_VERIFY_WITH_TIMEOUT(
        ports->currentItem() != nullptr && ports->currentItem()->text(1).startsWith("modem"), 8000);
    EXPECT_TRUE(ports->currentItem()->text(0).endsWith(QString::fromStdString(byId.string())));

    Press(Qt::Key_Return);   // Next
    Type("Velmora BBS");
    Press(Qt::Key_Tab);
    Type("555-1234");
    Press(Qt::Key_Return);               // Next
    Press(Qt::Key_U, Qt::AltModifier);   // a user name and a password
    // A button's accelerator clicks it a moment later, as a mouse would.
    QTRY_VERIFY(editor->Login()->Choice(LoginPage::Mode::UserAndPassword)->isChecked());
    Press(Qt::Key_Tab);
    Type("guest");
    Press(Qt::Key_Return);               // Next
    Press(Qt::Key_T, Qt::AltModifier);   // a terminal on the call
    QTRY_VERIFY(editor->Programs()->Choice(ProgramPage::Mode::Terminal)->isChecked());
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
              "Init=AT&FE1V1Q0&D2&C1\n"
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

}   // namespace
