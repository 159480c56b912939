#include "tools/check/check.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <optional>
#include <set>
#include <string_view>

#include "platform/common/com_names.h"
#include "platform/common/exec_words.h"
#include "platform/common/line_speeds.h"
#include "platform/common/profile_lines.h"
#include "platform/profile.h"
#include "tools/common/keys.h"
#include "tools/common/printable.h"

namespace check {
namespace {

// A default that no file can hold tells a missing key from an empty one.
constexpr const char* MISSING = "\x01";

char Fold(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

std::string Folded(std::string_view s) {
    std::string out(s);
    for (char& c : out) c = Fold(c);
    return out;
}

std::string Quoted(std::string_view s) { return "\"" + std::string(s) + "\""; }

// Edits (insert, delete, change, swap of neighbours) from a to b, without regard to case.
size_t Distance(std::string_view a, std::string_view b) {
    std::string x = Folded(a), y = Folded(b);
    std::vector<std::vector<size_t>> d(x.size() + 1, std::vector<size_t>(y.size() + 1));
    for (size_t i = 0; i <= x.size(); ++i) d[i][0] = i;
    for (size_t j = 0; j <= y.size(); ++j) d[0][j] = j;
    for (size_t i = 1; i <= x.size(); ++i) {
        for (size_t j = 1; j <= y.size(); ++j) {
            size_t cost = x[i - 1] == y[j - 1] ? 0 : 1;
            d[i][j] = std::min({d[i - 1][j] + 1, d[i][j - 1] + 1, d[i - 1][j - 1] + cost});
            if (i > 1 && j > 1 && x[i - 1] == y[j - 2] && x[i - 2] == y[j - 1])
                d[i][j] = std::min(d[i][j], d[i - 2][j - 2] + 1);
        }
    }
    return d[x.size()][y.size()];
}

// Close enough to be a typing error rather than another word.
bool Near(std::string_view typed, std::string_view known, size_t distance) {
    return distance > 0 && distance <= 2 && distance * 3 <= std::max(typed.size(), known.size());
}

// The number at the end of a key ("Expect12" gives "Expect" and "12"), sign included.
std::pair<std::string_view, std::string_view> SplitNumber(std::string_view key) {
    size_t end = key.size();
    while (end > 0 && key[end - 1] >= '0' && key[end - 1] <= '9') --end;
    if (end == key.size()) return {key, {}};
    if (end > 0 && key[end - 1] == '-') --end;
    return {key.substr(0, end), key.substr(end)};
}

std::string_view PatternWord(const SessionKey& k) {
    std::string_view name = k.name;
    size_t mark = name.find("%i");
    return mark == std::string_view::npos ? name : name.substr(0, mark);
}
bool IsPattern(const SessionKey& k) {
    return std::string_view(k.name).find("%i") != std::string_view::npos;
}

// The nearest name the program reads in a section, or empty.
std::string NearestKey(std::string_view section, std::string_view key) {
    auto [word, digits] = SplitNumber(key);
    std::string best;
    size_t bestDistance = SIZE_MAX;
    for (size_t i = 0; i < SessionKeyCount; ++i) {
        const SessionKey& k = SessionKeys[i];
        if (Folded(k.section) != Folded(section)) continue;
        std::string candidate;
        size_t d;
        if (IsPattern(k)) {
            if (digits.empty()) continue;
            d = Distance(word, PatternWord(k));
            if (!Near(word, PatternWord(k), d)) continue;
            candidate = std::string(PatternWord(k)) + std::string(digits);
        } else {
            d = Distance(key, k.name);
            if (!Near(key, k.name, d)) continue;
            candidate = k.name;
        }
        if (d < bestDistance) {
            bestDistance = d;
            best = candidate;
        }
    }
    return best;
}

std::string NearestSection(std::string_view section) {
    std::string best;
    size_t bestDistance = SIZE_MAX;
    for (size_t i = 0; i < SessionKeyCount; ++i) {
        size_t d = Distance(section, SessionKeys[i].section);
        if (Near(section, SessionKeys[i].section, d) && d < bestDistance) {
            bestDistance = d;
            best = SessionKeys[i].section;
        }
    }
    return best;
}

// A key the dialer will read: its table entry, where it stands and its value as read
// through the profile functions with room for all of it.
struct Present {
    const SessionKey* entry;
    std::string section;   // as the table spells it
    std::string name;      // as the file spells it
    int line;
    int number;   // numbered families
    std::string value;
};

class Checker {
public:
    Checker(const std::string& file, const Environment& env) : file_(file), env_(env) {}

    std::vector<Finding> Run() {
        std::vector<common::ProfileLine> lines;
        if (::access(file_.c_str(), R_OK) != 0 || !common::ReadProfileLines(file_.c_str(), lines)) {
            Add(0, Severity::Error,
                "cannot be read as a session file; the dialer would say " +
                    Quoted("Session file " + file_ + " is not present!"));
            return Sorted();
        }
        Scan(lines);
        CheckValues();
        CheckSpeed();
        CheckPort();
        CheckDial();
        CheckScript();
        CheckPrograms();
        return Sorted();
    }

private:
    void Add(int line, Severity s, std::string text) {
        findings_.push_back({line, s, std::move(text)});
    }

    std::vector<Finding> Sorted() {
        std::stable_sort(findings_.begin(), findings_.end(),
                         [](const Finding& a, const Finding& b) { return a.line < b.line; });
        return findings_;
    }

    // The structure: which lines the dialer will ever read.
    void Scan(const std::vector<common::ProfileLine>& lines) {
        std::map<std::string, int> sectionsSeen;   // folded name -> line
        std::string section;                       // folded; empty before the first
        bool reading = false;                      // keys here can be read
        std::map<std::string, int> keysSeen;       // folded "section\nkey" -> line
        for (const common::ProfileLine& l : lines) {
            switch (l.kind) {
            case common::ProfileLine::Kind::Blank:
            case common::ProfileLine::Kind::Comment: break;
            case common::ProfileLine::Kind::Other:
                Add(l.number, Severity::Warning,
                    "neither a section, a comment nor key=value; the dialer ignores this line");
                break;
            case common::ProfileLine::Kind::Section: {
                section = Folded(l.name);
                reading = false;
                auto [it, first] = sectionsSeen.emplace(section, l.number);
                if (!first) {
                    Add(l.number, Severity::Warning,
                        "section [" + l.name + "] given again (first at line " +
                            std::to_string(it->second) +
                            "); the dialer reads only the first, so "
                            "every key here is ignored");
                } else if (!IsSessionSection(l.name)) {
                    std::string near = NearestSection(l.name);
                    Add(l.number, Severity::Warning,
                        "unknown section [" + l.name + "]" +
                            (near.empty() ? "; the dialer reads nothing from it"
                                          : " — did you mean [" + near + "]?"));
                } else {
                    reading = true;
                }
                break;
            }
            case common::ProfileLine::Kind::Key: {
                if (section.empty() && sectionsSeen.empty()) {
                    Add(l.number, Severity::Warning,
                        "key " + Quoted(l.name) +
                            " stands before any section; the dialer never reads it");
                    break;
                }
                if (!reading) break;   // the section line has said why
                auto [it, first] = keysSeen.emplace(section + "\n" + Folded(l.name), l.number);
                if (!first) {
                    Add(l.number, Severity::Warning,
                        "key " + Quoted(l.name) + " given twice; the first (line " +
                            std::to_string(it->second) + ") wins");
                    break;
                }
                Known(section, l);
                break;
            }
            }
        }
    }

    void Known(const std::string& section, const common::ProfileLine& l) {
        const SessionKey* entry = FindSessionKey(section, l.name);
        if (!entry) {
            auto [word, digits] = SplitNumber(l.name);
            // A numbered key spelt with a leading zero (or "-0") is never formed.
            for (size_t i = 0; i < SessionKeyCount && !digits.empty(); ++i) {
                const SessionKey& k = SessionKeys[i];
                if (Folded(k.section) != section || !IsPattern(k) ||
                    Folded(word) != Folded(PatternWord(k)))
                    continue;
                long n = std::strtol(std::string(digits).c_str(), nullptr, 10);
                Add(l.number, Severity::Warning,
                    "key " + Quoted(l.name) + " is never read: the dialer forms " + k.name +
                        " without leading zeros — did you mean " +
                        Quoted(std::string(PatternWord(k)) + std::to_string(n)) + "?");
                return;
            }
            std::string near = NearestKey(section, l.name);
            Add(l.number, Severity::Warning,
                "unknown key " + Quoted(l.name) +
                    (near.empty() ? "; the dialer never reads it"
                                  : " — did you mean " + Quoted(near) + "?"));
            return;
        }
        for (; entry; entry = FindSessionKey(section, l.name, entry)) {
            Present p{entry, entry->section, l.name, l.number, 0, {}};
            KeyMatches(*entry, l.name, &p.number);
            char buffer[4096];
            GetPrivateProfileString(entry->section, l.name.c_str(), MISSING, buffer, sizeof buffer,
                                    file_.c_str());
            p.value = std::strcmp(buffer, MISSING) == 0 ? std::string() : buffer;
            present_.push_back(std::move(p));
        }
    }

    const Present* Find(const char* section, const std::string& key) const {
        for (const Present& p : present_)
            if (p.section == section && KeyMatches(*p.entry, key) &&
                Folded(p.name) == Folded(key) && (p.entry->sizeRule == KeySize::Fixed))
                return &p;
        return nullptr;
    }
    // The value the dialer reads for a key, cut to the table's buffer.
    std::string Read(const char* section, const std::string& key) const {
        const Present* p = Find(section, key);
        if (!p) {
            const SessionKey* k = FindSessionKey(section, key);
            return k && k->textDefault ? k->textDefault : "";
        }
        return p->value.substr(0, static_cast<size_t>(p->entry->size - 1));
    }
    int16_t ReadInt(const char* section, const std::string& key, int16_t def) const {
        return static_cast<int16_t>(GetPrivateProfileInt(section, key.c_str(), def, file_.c_str()));
    }
    int LineOf(const char* section, const std::string& key) const {
        const Present* p = Find(section, key);
        return p ? p->line : 0;
    }

    // Cut texts and numbers that are not what they look like.
    void CheckValues() {
        for (const Present& p : present_) {
            const SessionKey& k = *p.entry;
            if (k.use == KeyUse::Text) {
                if (k.sizeRule != KeySize::Fixed) continue;   // the dial command: CheckDial
                size_t most = static_cast<size_t>(k.size - 1);
                if (p.value.size() > most)
                    Add(p.line, Severity::Warning,
                        p.name + " is " + std::to_string(p.value.size()) +
                            " characters, more than the " + std::to_string(most) +
                            " the dialer reads; it uses " + Quoted(p.value.substr(0, most)));
                continue;
            }
            CheckNumber(p);
        }
    }

    void CheckNumber(const Present& p) {
        if (p.value.empty()) return;   // an empty value reads the default
        std::string_view s = p.value;
        size_t i = 0;
        bool negative = false;
        if (i < s.size() && (s[i] == '-' || s[i] == '+')) negative = s[i++] == '-';
        size_t digitsStart = i;
        long long value = 0;
        while (i < s.size() && s[i] >= '0' && s[i] <= '9' && value < 100000000)
            value = value * 10 + (s[i++] - '0');
        while (i < s.size() && s[i] >= '0' && s[i] <= '9') ++i;
        if (negative) value = -value;
        const SessionKey& k = *p.entry;
        int16_t read = ReadInt(k.section, p.name, k.intDefault);
        std::string uses = Effective(k.use, read);
        if (i == digitsStart) {
            Add(p.line, Severity::Warning,
                p.name + "=" + p.value + " is not a number; the dialer uses " + uses);
            return;
        }
        if (i < s.size()) {
            Add(p.line, Severity::Warning,
                p.name + "=" + p.value + " is not a plain number; the dialer reads up to " +
                    Quoted(s.substr(0, i)) + " and uses " + uses);
            return;
        }
        bool wraps = k.use == KeyUse::Unsigned ? value < 0 || value > 65535
                                               : value < -32768 || value > 32767;
        if (wraps && IsSpeed(k)) {
            std::optional<unsigned> rate = common::RateFor(static_cast<UINT>(read));
            if (rate && *rate == value) wraps = false;   // 115200 and the like
        }
        if (wraps) {
            Add(p.line, Severity::Warning,
                p.name + "=" + p.value + " does not fit in 16 bits; it wraps and the dialer uses " +
                    uses);
            return;
        }
        long long wrapped = k.use == KeyUse::Unsigned ? static_cast<uint16_t>(read) : read;
        if ((k.use == KeyUse::Low8 && (wrapped & 0xFF) != wrapped) ||
            (k.use == KeyUse::Bit0 && (wrapped & 1) != wrapped))
            Add(p.line, Severity::Warning,
                p.name + "=" + p.value + ": only its " +
                    (k.use == KeyUse::Low8 ? "low 8 bits count" : "lowest bit counts") +
                    "; the dialer uses " + uses);
    }

    static bool IsSpeed(const SessionKey& k) {
        return std::string_view(k.section) == "Comm" && std::string_view(k.name) == "Speed";
    }

    // The speed the port is set to, from what the dialer reads.
    void CheckSpeed() {
        for (const Present& p : present_) {
            if (!IsSpeed(*p.entry) || p.value.empty()) continue;
            UINT read = static_cast<UINT>(ReadInt("Comm", p.name, p.entry->intDefault));
            if (!common::RateFor(read))
                Add(p.line, Severity::Error,
                    p.name + "=" + p.value + " reads as " + std::to_string(read) +
                        ", which is no line speed the port takes; the dialer will say " +
                        Quoted("Failed to initialize port!"));
        }
    }

    static std::string Effective(KeyUse use, int16_t read) {
        switch (use) {
        case KeyUse::Unsigned: return std::to_string(static_cast<uint16_t>(read));
        case KeyUse::Low8: return std::to_string(read & 0xFF);
        case KeyUse::Bit0: return std::to_string(read & 1);
        default: return std::to_string(read);
        }
    }

    void CheckPort() {
        std::string port = Read("Comm", "Port");
        int line = LineOf("Comm", "Port");
        std::optional<std::string> device = common::DevicePath(port);
        if (!device) {
            Add(line, Severity::Error,
                "Port " + Quoted(port) + " names no device; the dialer will say " +
                    Quoted("Failed to initialize port!"));
            return;
        }
        Add(line, Severity::Note, "Port " + Quoted(port) + " is " + *device);
        struct stat st {};
        if (::stat(device->c_str(), &st) != 0) {
            Add(line, Severity::Error,
                *device + " does not exist; the dialer will say " +
                    Quoted("Failed to initialize port!"));
            return;
        }
        if (!S_ISCHR(st.st_mode)) {
            Add(line, Severity::Error, *device + " is not a character device, so no serial port");
            return;
        }
        if (::access(device->c_str(), R_OK | W_OK) != 0) {
            Add(line, Severity::Error,
                *device + " cannot be opened for reading and writing by this user");
            return;
        }
        std::string base = device->substr(device->rfind('/') + 1);
        char real[PATH_MAX];
        std::string target = ::realpath(device->c_str(), real) ? std::string(real) : *device;
        std::string realBase = target.substr(target.rfind('/') + 1);
        if (realBase.rfind("ttyS", 0) == 0) {
            std::ifstream type(env_.sysTty + "/" + realBase + "/type");
            int uart = -1;
            if (type >> uart && uart == 0)
                Add(line, Severity::Error, target + " has no UART behind it");
        }
        for (const std::string& holder : Holders(target))
            Add(line, Severity::Warning,
                target + " is held by " + holder + "; the dialer cannot open it while it is");
    }

    // The programs that have the device open: "name (pid N)".
    std::vector<std::string> Holders(const std::string& device) const {
        std::vector<std::string> out;
        DIR* proc = ::opendir(env_.proc.c_str());
        if (!proc) return out;
        const std::string self = std::to_string(::getpid());
        while (dirent* e = ::readdir(proc)) {
            std::string pid = e->d_name;
            if (pid.empty() || !std::all_of(pid.begin(), pid.end(), ::isdigit) || pid == self)
                continue;
            std::string fdDir = env_.proc + "/" + pid + "/fd";
            DIR* fds = ::opendir(fdDir.c_str());
            if (!fds) continue;
            bool holds = false;
            while (dirent* f = ::readdir(fds)) {
                char link[PATH_MAX];
                ssize_t n = ::readlink((fdDir + "/" + f->d_name).c_str(), link, sizeof link - 1);
                if (n > 0 && std::string_view(link, static_cast<size_t>(n)) == device) holds = true;
            }
            ::closedir(fds);
            if (!holds) continue;
            std::string name;
            std::ifstream(env_.proc + "/" + pid + "/comm") >> name;
            out.push_back((name.empty() ? "a program" : name) + " (pid " + pid + ")");
        }
        ::closedir(proc);
        return out;
    }

    // The dial command: the prefix and the number share one 20-byte buffer.
    void CheckDial() {
        std::string dial = Read("Modem", "Dial");
        const Present* phone = nullptr;
        for (const Present& p : present_)
            if (p.entry->sizeRule == KeySize::AfterDialPrefix) phone = &p;
        if (!phone) return;
        size_t room = static_cast<size_t>(DIAL_BUFFER - 1) - dial.size();
        if (phone->value.size() > room)
            Add(phone->line, Severity::Warning,
                "the dial command " + Quoted(dial + phone->value) + " is more than " +
                    std::to_string(DIAL_BUFFER - 1) + " characters; the dialer dials " +
                    Quoted(dial + phone->value.substr(0, room)));
    }

    // The login script as a graph of steps: a step waits for Expect(n) (on to n + 1) and,
    // from step 1 on, for Wrong(n - 1) (on to Goto(n - 1)); one with neither ends it.
    std::string Login(const char* word, int n) const {
        return Read("Login", word + std::to_string(n));
    }
    int LoginLine(const char* word, int n) const {
        return LineOf("Login", word + std::to_string(n));
    }
    bool Ends(int k) const {
        return Login("Expect", k).empty() && (k <= 0 || Login("Wrong", k - 1).empty());
    }
    int Goto(int n) const { return ReadInt("Login", "Goto" + std::to_string(n), 0); }

    void CheckScript() {
        std::set<int> reached;
        std::vector<int> todo = {0};
        while (!todo.empty()) {
            int k = todo.back();
            todo.pop_back();
            if (!reached.insert(k).second || Ends(k)) continue;
            if (!Login("Expect", k).empty()) todo.push_back(static_cast<int16_t>(k + 1));
            if (k > 0 && !Login("Wrong", k - 1).empty()) todo.push_back(Goto(k - 1));
        }
        auto waits = [&](int k) { return reached.count(k) && !Ends(k); };

        std::set<int> toldStep;
        for (const Present& p : present_) {
            if (p.section != "Login") continue;
            std::string_view word = PatternWord(*p.entry);
            int n = p.number;
            if (word == "Expect" || word == "Respond" || word == "Secret") {
                if (!waits(n) && !p.value.empty() && toldStep.insert(n).second)
                    Add(p.line, Severity::Warning,
                        "login step " + std::to_string(n) +
                            " can never be reached: " + Unreached(n));
            } else if (n < 0) {
                Add(p.line, Severity::Warning,
                    p.name + " is never used: it would belong to step " + std::to_string(n + 1) +
                        ", and no step before step 1 looks for a refusal text");
            } else if (word == "Wrong" && !p.value.empty() && !waits(n + 1)) {
                Add(p.line, Severity::Warning,
                    p.name + " is never used: it is looked for at step " + std::to_string(n + 1) +
                        ", which the script never waits at");
            } else if (word == "Goto" && Login("Wrong", n).empty()) {
                Add(p.line, Severity::Warning,
                    p.name + " is never used: there is no refusal text Wrong" + std::to_string(n));
            }
        }

        // Where a refusal sends the script, and steps that wait for nothing the host sends
        // in the normal course: only for a refusal text, or for nothing at all.
        for (int k : reached) {
            if (k <= 0 || Ends(k) || Login("Wrong", k - 1).empty()) continue;
            int g = Goto(k - 1);
            if (Login("Expect", g).empty() && Ends(g)) {
                int line =
                    LoginLine("Goto", k - 1) ? LoginLine("Goto", k - 1) : LoginLine("Wrong", k - 1);
                Add(line, Severity::Warning,
                    "a refusal (Wrong" + std::to_string(k - 1) + ") at step " + std::to_string(k) +
                        " goes on at step " + std::to_string(g) +
                        ", which waits for nothing: the script ends there and the programs start "
                        "as if the login had worked");
            }
        }
        for (int k : reached) {
            if (k <= 0 || Ends(k) || !Login("Expect", k).empty()) continue;
            std::string via;
            for (int j : reached)
                if (j > 0 && !Ends(j) && !Login("Wrong", j - 1).empty() && Goto(j - 1) == k)
                    via = " (Goto" + std::to_string(j - 1) + " loops there)";
            Add(LoginLine("Wrong", k - 1), Severity::Warning,
                "step " + std::to_string(k) + via + " waits only for the refusal text Wrong" +
                    std::to_string(k - 1) + " " + Quoted(Login("Wrong", k - 1)) +
                    ": unless the host refuses, the dialer waits there forever");
        }

        // A password answered from the file.
        for (int k : reached) {
            if (Login("Respond", k).empty() || !AsksForPassword(Login("Expect", k))) continue;
            Add(LoginLine("Respond", k), Severity::Warning,
                "Respond" + std::to_string(k) + " answers " + Quoted(Login("Expect", k)) +
                    " with a password kept in the file in the clear; leave Respond" +
                    std::to_string(k) + " out and the dialer asks for it, masked");
        }
        for (int k : reached)
            if (!Login("Respond", k).empty() && LoginLine("Secret", k))
                Add(LoginLine("Secret", k), Severity::Warning,
                    "Secret" + std::to_string(k) + " is never read: Respond" + std::to_string(k) +
                        " answers step " + std::to_string(k) + " without asking");
    }

    // "Password:", "passwd:", "Passphrase", "assword:", "PIN:", but not "Spinning".
    static bool AsksForPassword(std::string_view prompt) {
        std::string text = Folded(prompt);
        if (text.find("pass") != std::string::npos || text.find("assword") != std::string::npos ||
            text.find("pwd") != std::string::npos)
            return true;
        for (size_t at = text.find("pin"); at != std::string::npos; at = text.find("pin", at + 1)) {
            bool before = at == 0 || !std::isalpha(static_cast<unsigned char>(text[at - 1]));
            bool after =
                at + 3 >= text.size() || !std::isalpha(static_cast<unsigned char>(text[at + 3]));
            if (before && after) return true;
        }
        return false;
    }

    std::string Unreached(int n) const {
        for (int k = 0; k < n; ++k)
            if (Ends(k) && k >= 0)
                return "the script ends at step " + std::to_string(k) +
                       ", which has nothing to wait for";
        return "no step and no Goto leads to it";
    }

    // The programs: Program0, 1, ... up to the first empty one, each started as a
    // command line split into words and looked up on PATH.
    void CheckPrograms() {
        int end = 0;
        while (!Read("Execute", "Program" + std::to_string(end)).empty()) ++end;
        for (const Present& p : present_) {
            if (p.section != "Execute") continue;
            if (p.number < 0 || p.number > end) {
                Add(p.line, Severity::Warning,
                    p.name + " is never started: the list ends at Program" + std::to_string(end) +
                        ", which is missing or empty");
                continue;
            }
            if (p.number == end) continue;
            std::string line = Read("Execute", p.name);
            std::optional<std::vector<std::string>> words = common::SplitCommandWords(line);
            if (!words) {
                Add(p.line, Severity::Error,
                    p.name + " has an unterminated quote; the dialer cannot start it");
                continue;
            }
            if (words->empty()) continue;
            if (!Findable(words->front()))
                Add(p.line, Severity::Error,
                    p.name + ": " + Quoted(words->front()) +
                        (words->front().find('/') == std::string::npos
                             ? " is not found on PATH"
                             : " is not an executable file"));
        }
    }

    bool Findable(const std::string& program) const {
        auto runnable = [](const std::string& path) {
            struct stat st {};
            return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) &&
                   ::access(path.c_str(), X_OK) == 0;
        };
        if (program.find('/') != std::string::npos) return runnable(program);
        std::string_view path = env_.path;
        for (;;) {
            size_t colon = path.find(':');
            std::string dir(path.substr(0, colon));
            if (runnable((dir.empty() ? std::string(".") : dir) + "/" + program)) return true;
            if (colon == std::string_view::npos) return false;
            path.remove_prefix(colon + 1);
        }
    }

    std::string file_;
    const Environment& env_;
    std::vector<Present> present_;
    std::vector<Finding> findings_;
};

}   // namespace

std::string Environment::DefaultPath() {
    const char* path = std::getenv("PATH");
    // What execvp searches when PATH is unset.
    return path ? path : "/bin:/usr/bin";
}

std::vector<Finding> Check(const std::string& file, const Environment& env) {
    return Checker(file, env).Run();
}

int ExitStatus(const std::vector<Finding>& findings) {
    bool warned = false;
    for (const Finding& f : findings) {
        if (f.severity == Severity::Error) return 1;
        warned = warned || f.severity == Severity::Warning;
    }
    return warned ? 2 : 0;
}

std::string Format(const std::string& file, const Finding& f) {
    static const char* const NAMES[] = {"note", "warning", "error"};
    std::string out = file;
    if (f.line > 0) out += ":" + std::to_string(f.line);
    out += ": ";
    out += NAMES[static_cast<int>(f.severity)];
    out += ": " + Printable(f.text);
    return out;
}

}   // namespace check
