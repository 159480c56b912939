// The login script as a graph of steps: a step waits for Expect(n) (on to n + 1) and,
// from step 1 on, for Wrong(n - 1) (on to Goto(n - 1)); one with neither ends it. Every
// step is visited once and every key looked up in one step, so a script of any length
// is checked in time in proportion to it.
#include <array>
#include <cctype>
#include <map>
#include <optional>
#include <set>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "platform/common/profile_lines.h"
#include "tools/check/checks.h"
#include "tools/common/key_value.h"

namespace check {

namespace {

// "Password:", "passwd:", "Passphrase", "assword:", "PIN:", but not "Spinning".
bool AsksForPassword(std::string_view prompt) {
    std::string text = common::FoldedProfileName(prompt);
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

// The script's keys, indexed once by word and step number.
class Script {
public:
    explicit Script(const FileKeys& keys) : keys_(keys) {
        for (const Present& p : keys.All()) {
            if (std::string_view(p.entry->section) != "Login") continue;
            for (size_t w = 0; w < WORDS; ++w)
                if (PatternWord(*p.entry) == WORD[w]) steps_[w].emplace(p.number, &p);
        }
    }

    std::string Login(const char* word, int n) const {
        const Present* p = Key(word, n);
        return ReadKeyText(Entry(word), Held(p));
    }
    int LoginLine(const char* word, int n) const {
        const Present* p = Key(word, n);
        return p ? p->line : 0;
    }
    bool Ends(int k) const {
        return Login("Expect", k).empty() && (k <= 0 || Login("Wrong", k - 1).empty());
    }
    int Goto(int n) const { return ReadKeyInt(Entry("Goto"), Held(Key("Goto", n))); }

    void Check(Findings& findings) {
        Walk();
        TellUnused(findings);
        TellWaits(findings);
        TellPasswords(findings);
    }

private:
    // The steps the script can reach from step 0, and the refusals that lead to each.
    void Walk() {
        std::vector<int> todo = {0};
        while (!todo.empty()) {
            int k = todo.back();
            todo.pop_back();
            if (!reached_.insert(k).second || Ends(k)) continue;
            if (!Login("Expect", k).empty()) todo.push_back(static_cast<int16_t>(k + 1));
            if (k > 0 && !Login("Wrong", k - 1).empty()) {
                int g = Goto(k - 1);
                refusalsTo_[g].push_back(k - 1);
                todo.push_back(g);
            }
        }
        // The first step from 0 up that waits for nothing ends every run of the script
        // that counts up to it.
        for (firstEnd_ = 0; firstEnd_ <= 32767 && !Ends(firstEnd_); ++firstEnd_) {}
    }
    bool Waits(int k) const { return reached_.count(k) && !Ends(k); }

    std::string Unreached(int n) const {
        if (n > firstEnd_)
            return "the script ends at step " + std::to_string(firstEnd_) +
                   ", which has nothing to wait for";
        return "no step and no Goto leads to it";
    }

    // Keys of steps that are never waited at, and refusal texts never looked for.
    void TellUnused(Findings& findings) {
        std::set<int> toldStep;
        for (const Present& p : keys_.All()) {
            if (std::string_view(p.entry->section) != "Login") continue;
            std::string_view word = PatternWord(*p.entry);
            int n = p.number;
            if (word == "Expect" || word == "Respond" || word == "Secret") {
                if (Waits(n) || p.value.empty() || !toldStep.insert(n).second) continue;
                if (reached_.count(n))
                    // Reached, but with nothing to wait for (its Expect missing, perhaps
                    // misspelt): the script ends there.
                    findings.Add(p.line, Severity::Warning,
                                 p.name + " is never used: the script ends at step " +
                                     std::to_string(n) + ", which waits for nothing (Expect" +
                                     std::to_string(n) + " is missing or empty)");
                else
                    findings.Add(p.line, Severity::Warning,
                                 "login step " + std::to_string(n) +
                                     " can never be reached: " + Unreached(n));
            } else if (n < 0) {
                findings.Add(p.line, Severity::Warning,
                             p.name + " is never used: it would belong to step " +
                                 std::to_string(n + 1) +
                                 ", and no step before step 1 looks for a refusal text");
            } else if (word == "Wrong" && !p.value.empty() && !Waits(n + 1)) {
                findings.Add(p.line, Severity::Warning,
                             p.name + " is never used: it is looked for at step " +
                                 std::to_string(n + 1) + ", which the script never waits at");
            } else if (word == "Goto" && Login("Wrong", n).empty()) {
                findings.Add(
                    p.line, Severity::Warning,
                    p.name + " is never used: there is no refusal text Wrong" + std::to_string(n));
            }
        }
    }

    // Where a refusal sends the script, and steps that wait for nothing the host sends
    // in the normal course: only for a refusal text, or for nothing at all.
    void TellWaits(Findings& findings) {
        for (int k : reached_) {
            if (k <= 0 || Ends(k) || Login("Wrong", k - 1).empty()) continue;
            int g = Goto(k - 1);
            if (Login("Expect", g).empty() && Ends(g)) {
                int line =
                    LoginLine("Goto", k - 1) ? LoginLine("Goto", k - 1) : LoginLine("Wrong", k - 1);
                findings.Add(line, Severity::Warning,
                             "a refusal (Wrong" + std::to_string(k - 1) + ") at step " +
                                 std::to_string(k) + " goes on at step " + std::to_string(g) +
                                 ", which waits for nothing: the script ends there and the "
                                 "programs start as if the login had worked");
            }
        }
        for (int k : reached_) {
            if (k <= 0 || Ends(k) || !Login("Expect", k).empty()) continue;
            std::string via;
            auto from = refusalsTo_.find(k);
            if (from != refusalsTo_.end())
                for (int j : from->second)
                    if (Waits(j + 1)) via = " (Goto" + std::to_string(j) + " loops there)";
            findings.Add(LoginLine("Wrong", k - 1), Severity::Warning,
                         "step " + std::to_string(k) + via +
                             " waits only for the refusal text Wrong" + std::to_string(k - 1) +
                             " " + Quoted(Login("Wrong", k - 1)) +
                             ": unless the host refuses, the dialer waits there forever");
        }
    }

    // A password answered from the file, one whose refusal nothing recognises, and the
    // Secret of an answer the file gives.
    void TellPasswords(Findings& findings) {
        for (int k : reached_) {
            if (Ends(k) || !AsksForPassword(Login("Expect", k))) continue;
            if (!Login("Respond", k).empty())
                findings.Add(LoginLine("Respond", k), Severity::Warning,
                             "Respond" + std::to_string(k) + " answers " +
                                 Quoted(Login("Expect", k)) +
                                 " with a password kept in the file in the clear; leave "
                                 "Respond" +
                                 std::to_string(k) + " out and the dialer asks for it, masked");
            if (Login("Wrong", k).empty() && !Login("Expect", k + 1).empty())
                findings.Add(
                    LoginLine("Expect", k), Severity::Warning,
                    "step " + std::to_string(k) + " answers " + Quoted(Login("Expect", k)) +
                        " and there is no Wrong" + std::to_string(k) +
                        ": if the host refuses the password, nothing recognises it "
                        "and step " +
                        std::to_string(k + 1) + " waits for " + Quoted(Login("Expect", k + 1)) +
                        " for ever; give the host's refusal text (Wrong" + std::to_string(k) +
                        "=incorrect, say)");
        }
        for (int k : reached_)
            if (Waits(k) && !Login("Respond", k).empty() && LoginLine("Secret", k))
                findings.Add(LoginLine("Secret", k), Severity::Note,
                             "Secret" + std::to_string(k) +
                                 " only decides whether a trace "
                                 "(VELMORA_TRACE) shows Respond" +
                                 std::to_string(k) + ": the dialer answers step " +
                                 std::to_string(k) + " from the file and never asks");
    }

    static constexpr size_t WORDS = 5;
    static constexpr std::string_view WORD[WORDS] = {"Expect", "Wrong", "Respond", "Secret",
                                                     "Goto"};
    static size_t WordIndex(std::string_view word) {
        size_t w = 0;
        while (w < WORDS && WORD[w] != word) ++w;
        return w;
    }
    const Present* Key(std::string_view word, int n) const {
        const size_t w = WordIndex(word);
        if (w == WORDS) return nullptr;
        auto it = steps_[w].find(n);
        return it == steps_[w].end() ? nullptr : it->second;
    }
    // The key table's entry of a word's family, for its buffer and default.
    static const SessionKey* Entry(std::string_view word) {
        static const auto ENTRIES = [] {
            std::array<const SessionKey*, WORDS> out{};
            for (size_t w = 0; w < WORDS; ++w)
                out[w] = FindSessionKey("Login", std::string(WORD[w]) + "0");
            return out;
        }();
        const size_t w = WordIndex(word);
        return w == WORDS ? nullptr : ENTRIES[w];
    }
    static std::optional<std::string_view> Held(const Present* p) {
        return p ? std::optional<std::string_view>(p->value) : std::nullopt;
    }

    const FileKeys& keys_;
    std::unordered_map<int, const Present*> steps_[WORDS];   // step number -> its key
    std::set<int> reached_;
    std::map<int, std::vector<int>> refusalsTo_;   // step -> n of each Goto(n) leading there
    int firstEnd_ = 0;
};

}   // namespace

void CheckScript(const FileKeys& keys, Findings& findings) { Script(keys).Check(findings); }

}   // namespace check
