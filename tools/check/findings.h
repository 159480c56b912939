// The findings of one check as it gathers them, and how a text of the file appears in a
// finding: whole when short, and cut to its first characters with its true length when
// long, so that a name or value of any length makes a finding of one short line.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "tools/check/check.h"

namespace check {

class Findings {
public:
    void Add(int line, Severity severity, std::string text) {
        found_.push_back({line, severity, std::move(text), {}, {}});
    }
    // In line order; findings of one line in the order they were made.
    std::vector<Finding> Sorted() &&;

private:
    std::vector<Finding> found_;
};

// A text of the file as a finding shows it: "login:", or the first characters and
// "… (10485760 characters)".
std::string Short(std::string_view text);

// The same in double quotes: "\"login:\"", or "\"aaaa…\" (10485760 characters)".
std::string Quoted(std::string_view text);

}   // namespace check
