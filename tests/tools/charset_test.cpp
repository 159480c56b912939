// The host's character sets in UTF-8, held to iconv's tables, and velmora-charset, which
// converts a program's output and nothing else: the keys and the standard error (where
// picocom's file transfers report) pass as they are.

#include <gtest/gtest.h>

#include <string>

#include "tests/common/child_process.h"
#include "tests/common/files.h"
#include "tools/charset/host_charset.h"

namespace {

const std::string SH = "/bin/sh";

// Every byte, in order.
std::string AllBytes() {
    std::string bytes;
    for (int b = 0; b < 256; ++b) bytes += static_cast<char>(b);
    return bytes;
}

std::string Iconv(const std::string& from, const std::filesystem::path& input) {
    ChildProcess iconv("/usr/bin/iconv", {"-f", from, "-t", "UTF-8", input.string()});
    std::string out, err;
    EXPECT_TRUE(iconv.ReadAll(out, err));
    EXPECT_EQ(iconv.Wait(false), 0) << err;
    return out;
}

}   // namespace

// Each byte of each charset comes out as iconv converts it: ASCII and the control
// characters (ESC of the ANSI colours) as they are, the upper half as its own letter
// or line.
TEST(HostCharset, EveryByteConvertsAsIconvConvertsIt) {
    const std::filesystem::path dir = MakeTempDir("charset");
    const std::filesystem::path input = dir / "bytes";
    {
        std::ofstream out(input, std::ios::binary);
        out << AllBytes();
    }
    for (charset::HostCharset host : {charset::HostCharset::Cp437, charset::HostCharset::Latin1}) {
        const std::string name = charset::HostCharsetName(host);
        SCOPED_TRACE(name);
        std::string ours;
        charset::AppendUtf8(host, AllBytes(), ours);
        EXPECT_EQ(ours, Iconv(name, input));
        EXPECT_EQ(charset::HostCharsetNamed(name), host);
    }
    std::filesystem::remove_all(dir);
}

TEST(HostCharset, NamesAreTakenInAnyCaseAndOthersRefused) {
    EXPECT_EQ(charset::HostCharsetNamed("cp437"), charset::HostCharset::Cp437);
    EXPECT_EQ(charset::HostCharsetNamed("Latin1"), charset::HostCharset::Latin1);
    EXPECT_EQ(charset::HostCharsetNamed("utf-8"), charset::HostCharset::Utf8);
    EXPECT_EQ(charset::HostCharsetNamed("CP4370"), std::nullopt);
    EXPECT_EQ(charset::HostCharsetNamed("KOI8-R"), std::nullopt);
    EXPECT_EQ(charset::HostCharsetNamed(""), std::nullopt);
}

// A program under the filter: its keys (standard input) and its standard error keep the
// host's bytes, its output is converted, and its status is the filter's.
TEST(CharsetTool, ConvertsTheProgramsOutputAloneAndEndsWithItsStatus) {
    const std::filesystem::path dir = MakeTempDir("charset");
    const std::string keys = (dir / "keys").string();
    // "\311" is CP437's top left corner of a double box, U+2554.
    ChildProcess run(SH, {"-c", "printf '\\311' | '" CHARSET_TOOL "' CP437 " + SH +
                                    " -c 'cat > \"$0\"; printf \"\\311\" >&2; "
                                    "printf \"\\033[1;33m\\311\\315\\273\"; exit 3' '" +
                                    keys + "'"});
    std::string out, err;
    ASSERT_TRUE(run.ReadAll(out, err));
    EXPECT_EQ(run.Wait(false), 3);
    EXPECT_EQ(out, "\x1b[1;33m\u2554\u2550\u2557");
    EXPECT_EQ(err, "\xc9");
    EXPECT_EQ(ReadText(keys), "\xc9");
    std::filesystem::remove_all(dir);
}

TEST(CharsetTool, SaysWhatIsWrongAndEndsAsAShellWould) {
    struct Case {
        const char* what;
        std::vector<std::string> args;
        int status;
        const char* said;
    };
    const Case CASES[] = {
        {"a charset it does not know", {"KOI8-R", "true"}, 2, "KOI8-R: not a character set"},
        {"no program", {"CP437"}, 2, "usage: velmora-charset"},
        {"a program that is not there",
         {"CP437", "/nonexistent/picocom"},
         127,
         "/nonexistent/picocom: No such file"},
        {"a UTF-8 host's program not there",
         {"UTF-8", "/nonexistent/picocom"},
         127,
         "/nonexistent/picocom: No such file"},
        {"a program ended by a signal", {"CP437", SH, "-c", "kill -TERM $$"}, 128 + SIGTERM, ""},
    };
    for (const Case& c : CASES) {
        SCOPED_TRACE(c.what);
        ChildProcess run(CHARSET_TOOL, c.args);
        std::string out, err;
        ASSERT_TRUE(run.ReadAll(out, err));
        EXPECT_EQ(run.Wait(false), c.status);
        EXPECT_NE(err.find(c.said), std::string::npos) << err;
    }
}
