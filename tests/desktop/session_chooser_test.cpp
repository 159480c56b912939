// The question before another program's .ini is opened through --choose, and its
// answers. Before, any .ini the file manager gave the dialer woke the modem and had the
// statistics written into it; then any .ini with one of the dialer's sections still did
// (an ordinary INI with a [Host], the simulator's modemsim.ini). Which files are session
// files is the rule's own test (tests/unit/session_type_test.cpp).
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

// Presses the button of the question box once it is open; false when none opened.
void Answer(QMessageBox::StandardButton button, bool& asked) {
    QTimer::singleShot(0, [button, &asked] {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* box = qobject_cast<QMessageBox*>(w); box != nullptr && box->isVisible()) {
                asked = true;
                EXPECT_EQ(box->textFormat(), Qt::PlainText) << "the path shown as it is";
                EXPECT_EQ(static_cast<QAbstractButton*>(box->defaultButton()),
                          box->button(QMessageBox::No));
                box->button(button)->click();
                return;
            }
    });
}

TEST(SessionChooser, AnotherProgramsIniIsOpenedOnlyWhenTheUserSaysSo) {
    const fs::path dir = MakeTempDir("velmora-chooser");
    const std::string session = (dir / "dial.ini").string();
    std::ofstream(session) << "[Comm]\nPort=COM1\n[Host]\nPhone=555-1234\n";
    struct Other {
        const char* name;
        std::string text;
    } const others[] = {
        {"ParserDetails.ini", "[XML::SAX::PurePerl]\n"},
        {"database.ini", "[Host]\nName=db.example.org\nPort=5432\n"},
        {"modemsim.ini", ReadText(MODEMSIM_EXAMPLE_INI)},
        {"<h1>markup.ini", "[Host]\n"},
    };
    struct Answered {
        QMessageBox::StandardButton button;
        bool dial;
    } const answers[] = {{QMessageBox::No, false}, {QMessageBox::Yes, true}};
    for (const Other& o : others) {
        const std::string other = (dir / o.name).string();
        std::ofstream(other) << o.text;
        for (const Answered& a : answers) {
            SCOPED_TRACE(std::string(o.name) + (a.dial ? ": dial anyway" : ": cancel"));
            bool asked = false;
            Answer(a.button, asked);
            EXPECT_EQ(desktop::ConfirmSessionFile(other), a.dial);
            EXPECT_TRUE(asked);
        }
        EXPECT_EQ(ReadText(other), o.text);
    }
    // No question for a session file, nor for a file that cannot be read (the dialer's
    // own check says why).
    for (const std::string& path : {session, (dir / "missing.ini").string(), dir.string()}) {
        SCOPED_TRACE(path);
        EXPECT_TRUE(desktop::ConfirmSessionFile(path));
    }
    fs::remove_all(dir);
}

}   // namespace
