// Files for tests: a fresh folder of their own, and a file's whole text.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

// A new folder under the temporary folder, "<prefix>-XXXXXX"; a failure of the test and
// an empty path when none could be made.
inline std::filesystem::path MakeTempDir(const std::string& prefix) {
    std::string pattern = (std::filesystem::temp_directory_path() / (prefix + "-XXXXXX")).string();
    if (::mkdtemp(pattern.data()) == nullptr) {
        ADD_FAILURE() << "cannot make " << pattern;
        return {};
    }
    return pattern;
}

// An ASCII text in UTF-16 after bom (a byte order mark, or none), little-endian unless
// bigEndian.
inline std::string Utf16(const std::string& bom, const std::string& ascii, bool bigEndian = false) {
    std::string out = bom;
    for (char c : ascii) out += bigEndian ? std::string{'\0', c} : std::string{c, '\0'};
    return out;
}

// The bytes of a file, as they are; empty when it cannot be read.
inline std::string ReadText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}
