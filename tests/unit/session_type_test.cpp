// Which files are taken for session files: the rule of platform/common/session_type.h,
// and the session type's content magic (packaging/velmora-dialer.xml) read as the MIME
// database reads it, held to one table of files. Before, the magic claimed any .ini
// with one of the five section names in its first 4 KB, and the dialer asked nothing
// for it: an ordinary INI with a [Host] section, the simulator's own modemsim.ini.
#include "platform/common/session_type.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QXmlStreamReader>

#include <cctype>
#include <filesystem>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "tests/common/case_name.h"
#include "tests/common/files.h"

namespace {

namespace fs = std::filesystem;

// One match of the magic: the bytes at one of the offsets first to last (masked where a
// mask is given), and one of its nested matches, where it has any.
struct Match {
    std::string value;
    std::string mask;
    size_t first = 0;
    size_t last = 0;
    std::vector<Match> nested;
};

// A string value's escapes, as update-mime-database reads them; nothing when the value
// has one that this reader does not know (the test then fails rather than guess).
std::optional<std::string> Unescaped(const std::string& value) {
    std::string out;
    for (size_t i = 0; i < value.size(); ++i) {
        if (value[i] != '\\') {
            out += value[i];
            continue;
        }
        if (++i == value.size()) return std::nullopt;
        switch (value[i]) {
        case 'n': out += '\n'; break;
        case 'r': out += '\r'; break;
        case 't': out += '\t'; break;
        case '\\': out += '\\'; break;
        case 'x':
            if (i + 2 >= value.size()) return std::nullopt;
            out += static_cast<char>(std::stoi(value.substr(i + 1, 2), nullptr, 16));
            i += 2;
            break;
        default: return std::nullopt;
        }
    }
    return out;
}

std::optional<std::string> MaskBytes(const std::string& mask, size_t size) {
    if (mask.empty()) return std::string(size, '\xff');
    if (mask.size() != 2 + 2 * size || mask.compare(0, 2, "0x") != 0) return std::nullopt;
    std::string out;
    for (size_t i = 2; i < mask.size(); i += 2)
        out += static_cast<char>(std::stoi(mask.substr(i, 2), nullptr, 16));
    return out;
}

// The matches inside the element the reader is in, up to its end.
bool ReadMatches(QXmlStreamReader& xml, std::vector<Match>& out) {
    while (xml.readNextStartElement()) {
        if (xml.name() != QLatin1String("match")) {
            ADD_FAILURE() << "unexpected element " << xml.name().toString().toStdString();
            return false;
        }
        const QXmlStreamAttributes a = xml.attributes();
        EXPECT_EQ(a.value("type").toString().toStdString(), "string");
        Match m;
        const std::optional<std::string> value =
            Unescaped(a.value("value").toString().toStdString());
        const std::string offset = a.value("offset").toString().toStdString();
        const size_t colon = offset.find(':');
        if (!value) {
            ADD_FAILURE() << "a value this test cannot read";
            return false;
        }
        m.value = *value;
        const std::optional<std::string> mask =
            MaskBytes(a.value("mask").toString().toStdString(), m.value.size());
        if (!mask) {
            ADD_FAILURE() << "a mask that does not fit its value";
            return false;
        }
        m.mask = *mask;
        m.first = std::stoul(offset.substr(0, colon));
        m.last = colon == std::string::npos ? m.first : std::stoul(offset.substr(colon + 1));
        if (!ReadMatches(xml, m.nested)) return false;
        out.push_back(std::move(m));
    }
    return true;
}

// The session type's magic of the package's MIME file.
std::vector<Match> SessionMagic() {
    QFile file(QStringLiteral(VELMORA_MIME_XML));
    EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << VELMORA_MIME_XML;
    QXmlStreamReader xml(&file);
    std::vector<Match> magic;
    int types = 0;
    while (!xml.atEnd()) {
        xml.readNext();
        if (!xml.isStartElement() || xml.name() != QLatin1String("mime-type") ||
            xml.attributes().value("type") != QLatin1String("application/x-velmora-session"))
            continue;
        ++types;
        while (xml.readNextStartElement()) {
            if (xml.name() == QLatin1String("magic"))
                EXPECT_TRUE(ReadMatches(xml, magic));
            else
                xml.skipCurrentElement();
        }
    }
    EXPECT_FALSE(xml.hasError()) << xml.errorString().toStdString();
    EXPECT_EQ(types, 1);
    EXPECT_FALSE(magic.empty());
    return magic;
}

bool Matches(const Match& m, const std::string& data) {
    for (size_t at = m.first; at <= m.last && at + m.value.size() <= data.size(); ++at) {
        bool same = true;
        for (size_t j = 0; same && j < m.value.size(); ++j)
            same = (data[at + j] & m.mask[j]) == (m.value[j] & m.mask[j]);
        if (!same) continue;
        if (m.nested.empty()) return true;
        for (const Match& n : m.nested)
            if (Matches(n, data)) return true;
        return false;
    }
    return false;
}

// What the MIME database makes of the whole file: the magic is given every byte, so a
// range that reaches past the rule's first 4 KB is seen.
bool ClaimedByTheMagic(const std::string& data) {
    static const std::vector<Match> MAGIC = SessionMagic();
    for (const Match& m : MAGIC)
        if (Matches(m, data)) return true;
    return false;
}

// The text head, then a comment line long enough that mark, after it, ends with the
// file's byte number end; then tail.
std::string MarkEndingAt(const std::string& head, const std::string& mark, size_t end,
                         const std::string& tail = "\nInit=ATZ\n") {
    const size_t filler = end - head.size() - mark.size() - 2;
    return head + ";" + std::string(filler, 'x') + "\n" + mark + tail;
}

struct Case {
    const char* what;
    std::string text;
    bool session;
};

const Case CASES[] = {
    // What the dialer's tools write, and what people write by hand.
    {"the editor's new file", "[Comm]\nPort=COM1\n\n[Host]\nName=Velmora BBS\nPhone=555-1234\n",
     true},
    {"the probe's skeleton",
     "; A modem on /dev/ttyUSB0 at 115200 bit/s (velmora-probe)\n[Comm]\nPort=COM3\n"
     "Speed=115200\n\n[Modem]\nInit=ATE0V1\nOK=OK\nBusy=BUSY\nNo dial tone=NO DIAL TONE\n"
     "No carrier=NO CARRIER\nError=ERROR\nConnect=CONNECT\n",
     true},
    {"an empty file after the dialer ran on it",
     "[Month]\nLast=3\nCalls=0\nHours=0\nMinutes=0\nSeconds=0\n[Window]\nXPosition=0\n"
     "YPosition=0\n[Total]\nCalls=0\nHours=0\nMinutes=0\nSeconds=0\n",
     true},
    {"a number and a modem, no port", "[Modem]\nInit=ATZ\n[Host]\nPhone=5551234\n", true},
    {"a port and a dial timeout", "[Comm]\nPort=COM2\n[Modem]\nDial timeout=90\n", true},
    {"any case, CR LF", "[hOST]\r\nPHONE=1\r\n[MODEM]\r\n", true},
    {"a section at the very start", "[Host]\nPhone=1\n[Comm]\nPort=COM1\n", true},
    {"the last mark ending at the 4096th byte",
     MarkEndingAt("[Host]\nPhone=1\n", "[Modem]", common::SESSION_TYPE_EXTENT), true},
    {"only the first mark within the first 4096 bytes",
     MarkEndingAt("", "[Host]", common::SESSION_TYPE_EXTENT, "\nPhone=1\n[Modem]\n"), false},
    // Other programs' files, and what the rule cannot be sure of.
    {"an ordinary INI with a Host section", "[Host]\nName=db.example.org\nPort=5432\n", false},
    {"a Host section with a phone number alone", "[Host]\nName=Ann\nPhone=555-0100\n", false},
    {"a GPS receiver's serial port", "[Comm]\nPort=COM1\nSpeed=4800\n", false},
    {"each of the five sections, empty", "[Comm]\n[Modem]\n[Host]\n[Login]\n[Execute]\n", false},
    {"an empty file", "", false},
    {"a Perl module's ParserDetails.ini",
     "[XML::SAX::PurePerl]\nhttp://xml.org/sax/features/namespaces = 1\n", false},
    {"Windows' system.ini", "[boot]\nshell=explorer.exe\n; [Comm] in a comment\n", false},
    {"the dialer's sections without its figures", "[Month]\nLast=3\n[Window]\n[Total]\n", false},
    {"marks in comments and values",
     "[Host]\n;Phone=1\nNote=Phone=2\n[Modem]\n; [Comm]\nx=\nPort=3\n", false},
    {"blanks around the names", "[ Host ]\nPhone = 1\n[Modem]\n", false},
    {"lines ended by a CR alone", "[Host]\rPhone=1\r[Modem]\r", false},
    {"a name that only begins like one", "[Hostname]\nPhoneBook=1\n[Modems]\n", false},
    {"the last mark ending at the 4097th byte",
     MarkEndingAt("[Host]\nPhone=1\n", "[Modem]", common::SESSION_TYPE_EXTENT + 1), false},
};

void PrintTo(const Case& c, std::ostream* out) { *out << c.what; }

class SessionType : public testing::TestWithParam<Case> {};

TEST_P(SessionType, TheRuleAndTheDesktopsMagicAgreeOnTheFile) {
    const Case& c = GetParam();
    SCOPED_TRACE(c.what);
    EXPECT_EQ(common::IsSessionFileStart(c.text), c.session) << "the rule";
    EXPECT_EQ(ClaimedByTheMagic(c.text), c.session) << "the magic";
}

INSTANTIATE_TEST_SUITE_P(Files, SessionType, testing::ValuesIn(CASES), CaseName<Case>);

TEST(SessionTypeExamples, EveryExampleSessionIsClaimedAndTheSimulatorsOwnIsNot) {
    int examples = 0;
    for (const fs::directory_entry& entry : fs::directory_iterator(VELMORA_EXAMPLES_DIR)) {
        if (entry.path().extension() != ".ini") continue;
        ++examples;
        const std::string name = entry.path().filename().string();
        SCOPED_TRACE(name);
        const std::string text = ReadText(entry.path().string());
        const bool session = name != "modemsim.ini";
        EXPECT_EQ(common::IsSessionFileStart(text), session) << "the rule";
        EXPECT_EQ(ClaimedByTheMagic(text), session) << "the magic";
    }
    EXPECT_GE(examples, 4);
}

}   // namespace
