// The names of a parameterised test's cases, made from what each case means.
//
// Without a name generator GoogleTest numbers the cases, and CMake's discovery
// (gtest_discover_tests) then names each ctest test after its printed parameter: for a
// struct, its raw bytes, pointers among them, which differ at every build. ctest keeps a
// test's timing data (CTestCostData) by its name, so such a test is a new one at each
// build, and the slowest are no longer started first. Every INSTANTIATE_TEST_SUITE_P
// names its cases, mostly through CaseName:
//
//   INSTANTIATE_TEST_SUITE_P(Table, LostLine, testing::ValuesIn(LOST_LINE_CASES),
//                            CaseName<LostLineCase>);
//
// and every gtest_discover_tests takes NO_PRETTY_VALUES, without which CMake puts the
// printed parameter into the name beside the generator's. TestNames.AreMadeFromMeaning
// (tests/common/check_test_names.cmake) fails on a name that holds one, or that ends in
// a bare number as an unnamed case does. GoogleTest refuses two cases of one name, so a
// table whose rows read alike fails at once rather than losing a case.
#pragma once

#include <gtest/gtest.h>

#include <cctype>
#include <string>
#include <string_view>
#include <type_traits>

// A case name from words: each word begins with a capital, and everything but letters
// and digits is left out, as a case name holds nothing else ("a call left up (AT&C0)"
// gives "ACallLeftUpATC0"). The words should begin with a letter: a name of digits
// alone reads as an unnamed case's index.
inline std::string CaseName(std::string_view words) {
    std::string name;
    bool wordStarts = true;
    for (char c : words) {
        const auto u = static_cast<unsigned char>(c);
        if (c == '\'') continue;   // "the desktop's close": one word, "TheDesktopsClose"
        if (!std::isalnum(u)) {
            wordStarts = true;
            continue;
        }
        name += wordStarts ? static_cast<char>(std::toupper(u)) : c;
        wordStarts = false;
    }
    return name;
}

// The name of a table's row, from its `what`; a text that is the parameter itself names
// its case ("NO DIAL TONE" gives "NODIALTONE").
template <class Case>
std::string CaseName(const testing::TestParamInfo<Case>& info) {
    if constexpr (std::is_convertible_v<const Case&, std::string_view>)
        return CaseName(info.param);
    else
        return CaseName(info.param.what);
}

// The names of testing::Bool()'s two cases: what true means, and what false means.
inline auto BoolCaseNames(const char* ifTrue, const char* ifFalse) {
    return [ifTrue, ifFalse](const testing::TestParamInfo<bool>& info) {
        return CaseName(info.param ? ifTrue : ifFalse);
    };
}
