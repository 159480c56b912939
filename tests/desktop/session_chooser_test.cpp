// The question before another program's .ini is opened through --choose: which files
// count as session files (a section the dialer reads, found as the profile functions
// find it), and the box's answers. Before, any .ini the file manager gave the dialer woke
// the modem and had the statistics written into it.
#include "platform/desktop/session_chooser.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>

#include <filesystem>
#include <fstream>
#include <string>

#include "tests/common/files.h"

namespace {

namespace fs = std::filesystem;

struct Case {
    const char* name;
    std::string text;
    bool session;
};

const Case SECTION_CASES[] = {
    {"[Comm] first", "[Comm]\nPort=COM1\n", true},
    {"each section, any case, CR LF", "; mine\r\n[modem]\r\nInit=AT\r\n", true},
    {"[Host]", "[HOST]\n", true},
    {"[Login] after a CR alone", "x=1\r[Login]\r", true},
    {"[Execute] with blanks", "  [ Execute ]  \n", true},
    {"an empty file", "", false},
    {"a Perl module's ParserDetails.ini",
     "[XML::SAX::PurePerl]\nhttp://xml.org/sax/features/namespaces = 1\n", false},
    {"only what the dialer writes", "[Month]\nLast=3\n[Window]\n[Total]\n", false},
    {"a section in a comment", "; [Comm]\n[boot]\n", false},
    {"a longer name", "[Comms]\n[Hostname]\n", false},
    {"in a value", "text=[Comm]\n", false},
};

TEST(SessionChooser, ASessionFileHasASectionTheDialerReads) {
    for (const Case& c : SECTION_CASES) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(desktop::HasSessionSection(c.text), c.session);
    }
}

// Presses the button of the question box once it is open; false when none opened.
void Answer(QMessageBox::StandardButton button, bool& asked) {
    QTimer::singleShot(0, [button, &asked] {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* box = qobject_cast<QMessageBox*>(w); box != nullptr && box->isVisible()) {
                asked = true;
                EXPECT_EQ(static_cast<QAbstractButton*>(box->defaultButton()),
                          box->button(QMessageBox::No));
                box->button(button)->click();
                return;
            }
    });
}

TEST(SessionChooser, AnotherProgramsIniIsOpenedOnlyWhenTheUserSaysSo) {
    const fs::path dir = MakeTempDir("velmora-chooser");
    const std::string other = (dir / "ParserDetails.ini").string();
    const std::string session = (dir / "dial.ini").string();
    std::ofstream(other) << "[XML::SAX::PurePerl]\n";
    std::ofstream(session) << "[Comm]\nPort=COM1\n";
    struct Answered {
        QMessageBox::StandardButton button;
        bool dial;
    } answers[] = {{QMessageBox::No, false}, {QMessageBox::Yes, true}};
    for (const Answered& a : answers) {
        SCOPED_TRACE(a.dial ? "dial anyway" : "cancel");
        bool asked = false;
        Answer(a.button, asked);
        EXPECT_EQ(desktop::ConfirmSessionFile(other), a.dial);
        EXPECT_TRUE(asked);
    }
    // No question for a session file, nor for a file that cannot be read (the dialer's
    // own check says why).
    for (const std::string& path : {session, (dir / "missing.ini").string(), dir.string()}) {
        SCOPED_TRACE(path);
        EXPECT_TRUE(desktop::ConfirmSessionFile(path));
    }
    EXPECT_EQ(ReadText(other), "[XML::SAX::PurePerl]\n");
    fs::remove_all(dir);
}

}   // namespace
