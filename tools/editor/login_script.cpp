#include "tools/editor/login_script.h"

#include <algorithm>
#include <set>

#include "platform/common/profile_lines.h"
#include "tools/common/keys.h"

namespace {

// The steps a table shows; keys of steps beyond them, or of negative steps (a Goto can
// lead to Expect-1), are left as the file has them.
constexpr int MAX_STEPS = 1000;

// The step number of a Login key, or -1 for none the table shows.
int StepOf(const std::string& key) {
    // A key numbered 999 gives 999; one numbered 1000 gives -1, so it neither lengthens the script
    // nor gets cleared.
    int n = 0;
    if (const SessionKey* k = FindSessionKey("Login", key); k && KeyMatches(*k, key, &n))
        return n >= 0 && n < MAX_STEPS ? n : -1;
    return -1;
}

std::string Key(const char* word, size_t n) { return word + std::to_string(n); }

}   // namespace

LoginStep ReadStep(const SessionText& text, int n) {
    auto read = [&](const char* word) {
        return text.Value("Login", Key(word, static_cast<size_t>(n))).value_or("");
    };
    LoginStep s;
    s.expect = read("Expect");
    s.respond = read("Respond");
    s.ask = s.respond.empty();
    s.masked = text.ReadInt("Login", Key("Secret", static_cast<size_t>(n))) != 0;
    s.wrong = read("Wrong");
    s.next = text.ReadInt("Login", Key("Goto", static_cast<size_t>(n)));
    return s;
}

std::vector<LoginStep> ReadScript(const SessionText& text) {
    // As far as the highest step any key names.
    int last = -1;
    for (const std::string& key : text.Keys("Login")) last = std::max(last, StepOf(key));
    std::vector<LoginStep> steps;
    for (int n = 0; n <= last; ++n) steps.push_back(ReadStep(text, n));
    // Trailing steps with nothing to wait for are no steps.
    while (!steps.empty() && steps.back().expect.empty() && steps.back().wrong.empty() &&
           steps.back().respond.empty())
        steps.pop_back();
    return steps;
}

void WriteScript(SessionText& text, const std::vector<LoginStep>& steps) {
    const size_t before = ReadScript(text).size();
    // A key set to a text, or made to read as missing where the text is empty.
    auto put = [&](const char* word, size_t n, const std::string& value) {
        if (value.empty())
            text.Clear("Login", Key(word, n));
        else
            text.Set("Login", Key(word, n), value);
    };
    // A step the script had is changed in what now reads otherwise, and nothing else, so
    // that every other line of it keeps its bytes (a Secret the file leaves out, which
    // reads as 1, stays out).
    for (size_t n = 0; n < std::min(before, steps.size()); ++n) {
        const LoginStep& s = steps[n];
        const LoginStep now = ReadStep(text, static_cast<int>(n));
        const std::string respond = s.ask ? std::string() : s.respond;
        if (s.expect != now.expect) put("Expect", n, s.expect);
        if (respond != now.respond) put("Respond", n, respond);
        // What an answer asked for is masked by goes when the step answers by itself,
        // and where a refusal goes goes with the refusal.
        if (respond.empty() && s.masked != now.masked)
            text.Set("Login", Key("Secret", n), s.masked ? "1" : "0");
        else if (!respond.empty() && now.respond.empty())
            text.Clear("Login", Key("Secret", n));
        if (s.wrong != now.wrong) put("Wrong", n, s.wrong);
        if (!s.wrong.empty() && s.next != now.next)
            put("Goto", n, s.next != 0 ? std::to_string(s.next) : std::string());
        else if (s.wrong.empty() && !now.wrong.empty())
            text.Clear("Login", Key("Goto", n));
    }
    // A new step is written whole, with no leftover of an earlier one under its number;
    // the steps the script no longer has go.
    std::set<std::string> wanted;
    auto set = [&](const char* word, size_t n, const std::string& value) {
        std::string key = Key(word, n);
        text.Set("Login", key, value);
        wanted.insert(common::FoldedProfileName(key));
    };
    for (size_t n = before; n < steps.size(); ++n) {
        const LoginStep& s = steps[n];
        if (!s.expect.empty()) set("Expect", n, s.expect);
        if (!s.ask && !s.respond.empty()) set("Respond", n, s.respond);
        if (s.ask || s.respond.empty()) set("Secret", n, s.masked ? "1" : "0");
        if (!s.wrong.empty()) set("Wrong", n, s.wrong);
        if (!s.wrong.empty() && s.next != 0) set("Goto", n, std::to_string(s.next));
    }
    // Keys past both (a Secret or a Goto of no step) are read by nothing either way.
    const size_t kept = std::min(before, steps.size()), end = std::max(before, steps.size());
    for (const std::string& key : text.Keys("Login")) {
        const int n = StepOf(key);
        if (n < 0 || static_cast<size_t>(n) < kept || static_cast<size_t>(n) >= end) continue;
        if (!wanted.count(common::FoldedProfileName(key))) text.Clear("Login", key);
    }
}

std::vector<LoginStep> UsualSteps(const UsualLogin& login) {
    std::vector<LoginStep> steps(2);
    steps[0].expect = login.userPrompt;
    steps[0].respond = login.user;
    steps[1].expect = login.passwordPrompt;
    steps[1].ask = true;
    if (!login.thenExpect.empty()) {
        steps[1].wrong = login.refusal;
        LoginStep then;
        then.expect = login.thenExpect;
        then.respond = login.thenRespond;
        // No answer typed: the dialer asks for one at each call, shown as typed, since it
        // is no password.
        then.ask = login.thenRespond.empty();
        then.masked = false;
        steps.push_back(then);
    }
    return steps;
}

bool IsUsual(const std::vector<LoginStep>& steps, UsualLogin* login) {
    if (steps.size() != 2 && steps.size() != 3) return false;
    const LoginStep& user = steps[0];
    const LoginStep& password = steps[1];
    if (user.expect.empty() || user.ask || !user.wrong.empty()) return false;
    if (password.expect.empty() || !password.ask || !password.masked || password.next != 0)
        return false;
    UsualLogin found;
    found.user = user.respond;
    found.userPrompt = user.expect;
    found.passwordPrompt = password.expect;
    if (steps.size() == 3) {
        const LoginStep& then = steps[2];
        if (then.expect.empty() || (then.ask && then.masked) || !then.wrong.empty()) return false;
        found.thenExpect = then.expect;
        found.thenRespond = then.respond;
        found.refusal = password.wrong;
    } else if (!password.wrong.empty()) {
        return false;
    }
    *login = found;
    return true;
}
