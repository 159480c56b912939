// Writers in several processes on one profile file lose nothing of each other's.
//
// Before, every write read the file, changed its line and renamed a new file over it with
// no lock between programs: a write that overlapped another one put back the old value
// of the other's key, and a read-add-write done by two programs at once counted once.

#include "platform/profile.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

#include <sys/wait.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

constexpr int ROUNDS = 300;

struct ScratchFile {
    fs::path dir;
    std::string path;
    ScratchFile() {
        std::string pattern = (fs::temp_directory_path() / "velmora-lock-XXXXXX").string();
        if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
        dir = pattern;
        path = (dir / "session.ini").string();
        std::ofstream(path) << "[Window]\nXPosition=0\nYPosition=0\n[Total]\nCalls=0\n";
    }
    ~ScratchFile() {
        std::error_code ec;
        fs::remove_all(dir, ec);
    }
};

int ReadInt(const char* section, const char* key, const std::string& file) {
    return static_cast<int16_t>(GetPrivateProfileInt(section, key, -1, file.c_str()));
}

// Runs each job in a process of its own, all at once after a common start; true when
// every one of them ended with status 0.
bool RunTogether(const std::vector<std::function<int()>>& jobs) {
    int go[2];
    if (::pipe(go) != 0) return false;
    std::vector<pid_t> children;
    for (const auto& job : jobs) {
        pid_t child = ::fork();
        if (child == 0) {
            ::close(go[1]);
            char byte;
            if (::read(go[0], &byte, 1) != 0) ::_exit(9);   // the start: the pipe's end
            ::_exit(job());
        }
        children.push_back(child);
    }
    ::close(go[0]);
    ::close(go[1]);
    bool ok = true;
    for (pid_t child : children) {
        int status = 0;
        ok = ::waitpid(child, &status, 0) == child && WIFEXITED(status) &&
             WEXITSTATUS(status) == 0 && ok;
    }
    return ok;
}

TEST(ProfileLockTest, WritersOfDifferentKeysNeverUndoEachOther) {
    ScratchFile file;
    auto writer = [&](const char* key) {
        return [&file, key] {
            for (int i = 1; i <= ROUNDS; ++i) {
                // The key still holds this writer's last value: no other write put an
                // older one back.
                if (ReadInt("Window", key, file.path) != i - 1) return 1;
                std::string value = std::to_string(i);
                if (!WritePrivateProfileString("Window", key, value.c_str(), file.path.c_str()))
                    return 2;
            }
            return 0;
        };
    };
    EXPECT_TRUE(RunTogether({writer("XPosition"), writer("YPosition")}));
    EXPECT_EQ(ReadInt("Window", "XPosition", file.path), ROUNDS);
    EXPECT_EQ(ReadInt("Window", "YPosition", file.path), ROUNDS);
}

TEST(ProfileLockTest, BatchesOfTwoProgramsAddUp) {
    ScratchFile file;
    auto adder = [&file] {
        for (int i = 0; i < ROUNDS; ++i) {
            ProfileBatch batch(file.path.c_str());
            if (!batch.Held()) return 1;
            std::string calls = std::to_string(ReadInt("Total", "Calls", file.path) + 1);
            WritePrivateProfileString("Total", "Calls", calls.c_str(), file.path.c_str());
            if (!batch.Commit()) return 2;
        }
        return 0;
    };
    EXPECT_TRUE(RunTogether({adder, adder}));
    EXPECT_EQ(ReadInt("Total", "Calls", file.path), 2 * ROUNDS);
    EXPECT_EQ(std::distance(fs::directory_iterator(file.dir), fs::directory_iterator()), 1);
}

}   // namespace
