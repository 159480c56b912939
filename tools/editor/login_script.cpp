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
    int n = 0;
    if (const SessionKey* k = FindSessionKey("Login", key); k && KeyMatches(*k, key, &n))
        return n >= 0 && n < MAX_STEPS ? n : -1;
    return -1;
}

std::string Key(const char* word, size_t n) { return word + std::to_string(n); }

}   // namespace

std::vector<LoginStep> ReadScript(const SessionText& text) {
    // As far as the highest step any key names.
    int last = -1;
    for (const std::string& key : text.Keys("Login")) last = std::max(last, StepOf(key));
    std::vector<LoginStep> steps;
    for (int n = 0; n <= last; ++n) {
        auto read = [&](const char* word) {
            return text.Value("Login", Key(word, static_cast<size_t>(n))).value_or("");
        };
        LoginStep s;
        s.expect = read("Expect");
        s.respond = read("Respond");
        s.ask = s.respond.empty();
        s.masked = common::ProfileIntValue(read("Secret"), 1) != 0;
        s.wrong = read("Wrong");
        s.next = static_cast<int16_t>(common::ProfileIntValue(read("Goto"), 0));
        steps.push_back(s);
    }
    // Trailing steps with nothing to wait for are no steps.
    while (!steps.empty() && steps.back().expect.empty() && steps.back().wrong.empty() &&
           steps.back().respond.empty())
        steps.pop_back();
    return steps;
}

void WriteScript(SessionText& text, const std::vector<LoginStep>& steps) {
    std::set<std::string> wanted;
    auto set = [&](const char* word, size_t n, const std::string& value) {
        std::string key = Key(word, n);
        text.Set("Login", key, value);
        wanted.insert(common::FoldedProfileName(key));
    };
    for (size_t n = 0; n < steps.size(); ++n) {
        const LoginStep& s = steps[n];
        if (!s.expect.empty()) set("Expect", n, s.expect);
        if (!s.ask && !s.respond.empty()) set("Respond", n, s.respond);
        if (s.ask || s.respond.empty()) set("Secret", n, s.masked ? "1" : "0");
        if (!s.wrong.empty()) set("Wrong", n, s.wrong);
        if (!s.wrong.empty() && s.next != 0) set("Goto", n, std::to_string(s.next));
    }
    for (const std::string& key : text.Keys("Login"))
        if (!wanted.count(common::FoldedProfileName(key)) && StepOf(key) >= 0)
            text.Clear("Login", key);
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
