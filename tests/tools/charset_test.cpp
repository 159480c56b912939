// The host's character sets in UTF-8, held to iconv's tables, and velmora-charset, which
// runs a program in a terminal of its own and converts what it shows there, and nothing
// else: the keys pass as they are.

#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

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

// A program under the filter: its keys (standard input) keep the host's bytes, what it
// shows on its terminal is converted, and its status is the filter's.
TEST(CharsetTool, ConvertsWhatTheProgramShowsAndPassesTheKeysAsTheyAre) {
    const std::filesystem::path dir = MakeTempDir("charset");
    const std::string keys = (dir / "keys").string();
    // "\311" is CP437's top left corner of a double box, U+2554.
    ChildProcess run(SH, {"-c", "printf '\\311' | '" CHARSET_TOOL "' CP437 " + SH +
                                    " -c 'head -c 1 > \"$0\"; printf \"\\311\" >&2; "
                                    "printf \"\\033[1;33m\\311\\315\\273\"; exit 3' '" +
                                    keys + "'"});
    std::string out, err;
    ASSERT_TRUE(run.ReadAll(out, err));
    EXPECT_EQ(run.Wait(false), 3);
    EXPECT_EQ(out, "\u2554\x1b[1;33m\u2554\u2550\u2557");
    EXPECT_EQ(ReadText(keys), "\xc9");
    std::filesystem::remove_all(dir);
}

// The program's terminal is its own: a line end it writes while that terminal adds the
// carriage return gets it, whatever the program then does to the terminal (picocom makes
// it raw right after its banner), and what the program does to its terminal is not done
// to the filter's, which has its modes back at the end.
TEST(CharsetTool, TheProgramsLineEndsAreItsTerminalsAtTheTimeItWritesThem) {
    int master = -1, slave = -1;
    ASSERT_EQ(::openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
    termios before{};
    ASSERT_EQ(tcgetattr(slave, &before), 0);
    const pid_t child = fork();
    if (child == 0) {
        dup2(slave, STDIN_FILENO);
        dup2(slave, STDOUT_FILENO);
        dup2(slave, STDERR_FILENO);
        execl(CHARSET_TOOL, CHARSET_TOOL, "CP437", SH.c_str(), "-c",
              "printf 'banner\\n'; stty raw -echo; printf 'raw\\n\\315'",
              static_cast<char*>(nullptr));
        _exit(127);
    }
    ::close(slave);
    std::string out;
    char buffer[256];
    for (;;) {
        pollfd pfd{master, POLLIN, 0};
        if (poll(&pfd, 1, HANG_MS) <= 0) break;
        const ssize_t n = read(master, buffer, sizeof buffer);
        if (n <= 0) break;
        out.append(buffer, static_cast<size_t>(n));
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_EQ(WIFEXITED(status) ? WEXITSTATUS(status) : -1, 0);
    EXPECT_EQ(out, "banner\r\nraw\n\u2550");
    termios after{};
    ASSERT_EQ(tcgetattr(master, &after), 0);
    EXPECT_EQ(after.c_lflag, before.c_lflag);
    EXPECT_EQ(after.c_oflag, before.c_oflag);
    EXPECT_EQ(after.c_iflag, before.c_iflag);
    ::close(master);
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
        // A program that cannot be started is said in its own terminal, as a shell says it.
        EXPECT_NE((err + out).find(c.said), std::string::npos) << err << out;
    }
}
