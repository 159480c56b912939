// The modem dialogue's waits, where the file can make them endless: initialisation that
// can never recognise its OK text, a dial whose answer is never recognised (each dial
// then runs for its timeout and is dialled again without using a retry), a dial timeout
// that the dialer cannot keep; and the dial command cut to its buffer.
#include <cctype>
#include <string_view>

#include "sequencer/dial_slots.h"
#include "sequencer/wait_limits.h"
#include "tools/check/checks.h"
#include "tools/common/keys.h"

namespace check {

namespace {

// Hayes settings in the init command that keep the modem from sending the result texts
// the dialer waits for: Q1 (no results at all) and V0 (digits instead of words). Other
// commands are passed over: "&Q1" or "\V0" are other commands altogether.
struct Results {
    bool quiet = false;
    bool numeric = false;
};
Results ResultsOf(std::string_view init) {
    Results r;
    size_t at = 0;
    while ((at = init.find_first_of("aA", at)) != std::string_view::npos) {
        if (at + 1 >= init.size() ||
            std::toupper(static_cast<unsigned char>(init[at + 1])) != 'T') {
            ++at;
            continue;
        }
        for (size_t i = at + 2; i < init.size(); ++i) {
            char c = static_cast<char>(std::toupper(static_cast<unsigned char>(init[i])));
            std::string_view digits;
            size_t d = i + 1;
            while (d < init.size() && std::isdigit(static_cast<unsigned char>(init[d]))) ++d;
            digits = init.substr(i + 1, d - i - 1);
            if (c == '&' || c == '\\' || c == '%' || c == '+' || c == '#') {
                ++i;   // the letter of an extended command
                continue;
            }
            if (c == 'Q') r.quiet = digits == "1";
            if (c == 'V') r.numeric = digits.empty() || digits == "0";
            if (c == ';' || c == 'D') break;   // the rest is a number to dial
        }
        at += 2;
    }
    return r;
}

std::string Seconds(int s) { return std::to_string(s) + (s == 1 ? " second" : " seconds"); }

void CheckInit(const FileKeys& keys, Findings& findings) {
    std::string ok = keys.Read("Modem", "OK");
    int okLine = keys.LineOf("Modem", "OK");
    if (ok.empty())
        findings.Add(okLine, Severity::Error,
                     std::string(okLine ? "OK is empty" : "[Modem] has no OK") +
                         ": initialisation waits for a text that nothing matches, so it never "
                         "ends (\"Initializing modem...\", Init sent again until Quit); give "
                         "the modem's answer, as a rule OK=OK");
    std::string init = keys.Read("Modem", "Init");
    Results r = ResultsOf(init);
    int line = keys.LineOf("Modem", "Init");
    if (r.quiet)
        findings.Add(line, Severity::Error,
                     "Init " + Quoted(init) +
                         " turns the modem's result texts off (Q1): its OK never comes, so "
                         "initialisation never ends, and no dial's answer is ever recognised");
    else if (r.numeric && !ok.empty() && !std::isdigit(static_cast<unsigned char>(ok.front())))
        findings.Add(line, Severity::Error,
                     "Init " + Quoted(init) +
                         " sets numeric result codes (V0): the modem "
                         "answers 0 rather than " +
                         Quoted(ok) +
                         ", so initialisation never ends, and the dial's texts (CONNECT, BUSY) "
                         "never come either");
}

// Every dial waits for the five texts at once; one that is empty is never recognised.
void CheckDialAnswers(const FileKeys& keys, Findings& findings) {
    int timeout = keys.ReadInt("Modem", "Dial timeout");
    std::string waits =
        timeout > 0 ? "runs for its Dial timeout (" + Seconds(timeout) + ")" : "waits";
    for (size_t i = 0; i < SessionKeyCount; ++i) {
        // The failure texts, in the key table's order; the connect text follows.
        if (SessionKeys[i].dialSlot < 0 || SessionKeys[i].dialSlot == SLOT_CONNECT) continue;
        const char* key = SessionKeys[i].name;
        const Present* p = keys.Find("Modem", key);
        if (!p || !keys.Read("Modem", key).empty()) continue;
        findings.Add(p->line, Severity::Warning,
                     std::string(key) +
                         " is empty: that failure is never recognised, so such "
                         "a dial " +
                         waits +
                         " and is dialled again without using a retry; MaxRetry "
                         "never ends these redials");
    }
    const Present* connect = keys.Find("Modem", "Connect");
    if (connect && keys.Read("Modem", "Connect").empty())
        findings.Add(connect->line, Severity::Error,
                     "Connect is empty: the dialer never recognises the connection, so every "
                     "dial " +
                         waits + " and is dialled again without using a retry, for ever");
}

void CheckDialTimeout(const FileKeys& keys, Findings& findings) {
    const Present* p = keys.Find("Modem", "Dial timeout");
    if (!p || p->value.empty()) return;   // the default, 60 seconds
    int16_t timeout = keys.ReadInt("Modem", "Dial timeout");
    std::string given = p->name + "=" + Short(p->value);
    if (timeout == 0)
        findings.Add(p->line, Severity::Error,
                     given +
                         " reads as 0: the dialer dials again at every tick (twice a second) "
                         "and never looks at the modem's answer, so no call can connect");
    else if (timeout < 0)
        findings.Add(p->line, Severity::Warning,
                     given + " reads as " + std::to_string(timeout) +
                         ": no countdown runs, so a dial that gets no recognised answer waits "
                         "for ever and is never dialled again");
    else if (timeout > LONGEST_WAIT)
        findings.Add(p->line, Severity::Warning,
                     given + " is more than the " + std::to_string(LONGEST_WAIT) +
                         " seconds the dialer can count; it waits " + std::to_string(LONGEST_WAIT));
}

// A retry limit below 0 gives up at the first failure text, as 0 does: a file that means
// "no limit" by it gets no redial at all.
void CheckMaxRetry(const FileKeys& keys, Findings& findings) {
    const Present* p = keys.Find("Modem", "MaxRetry");
    if (!p || p->value.empty()) return;
    int16_t retries = keys.ReadInt("Modem", "MaxRetry");
    // A value that wraps below 0 (40000) has its finding among the values already.
    if (retries < 0 && p->value.front() == '-')
        findings.Add(p->line, Severity::Warning,
                     p->name + "=" + Short(p->value) + " reads as " + std::to_string(retries) +
                         ", below 0: the dialer gives up at the first failure text (busy, no "
                         "carrier), as with 0, and never redials");
}

// The dial command: the prefix and the number share one 20-byte buffer.
void CheckDialCommand(const FileKeys& keys, Findings& findings) {
    std::string dial = keys.Read("Modem", "Dial");
    const Present* phone = nullptr;
    for (const Present& p : keys.All())
        if (p.entry->sizeRule == KeySize::AfterDialPrefix) phone = &p;
    if (!phone) return;
    size_t room = static_cast<size_t>(DIAL_BUFFER - 1) - dial.size();
    if (phone->value.size() > room)
        findings.Add(phone->line, Severity::Warning,
                     "the dial command " + Quoted(dial + phone->value) + " is more than " +
                         std::to_string(DIAL_BUFFER - 1) + " characters; the dialer dials " +
                         Quoted(dial + phone->value.substr(0, room)));
}

}   // namespace

void CheckModem(const FileKeys& keys, Findings& findings) {
    CheckInit(keys, findings);
    CheckDialAnswers(keys, findings);
    CheckDialTimeout(keys, findings);
    CheckMaxRetry(keys, findings);
    CheckDialCommand(keys, findings);
}

}   // namespace check
