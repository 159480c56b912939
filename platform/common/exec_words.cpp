/*
 * Splits a command line in one pass, with a branch for each kind of character. Quoted and bare
 * pieces are appended to the same word until a blank ends it, so a"b c"d gives the single word ab
 * cd.
 */
#include "platform/common/exec_words.h"

#include <utility>

namespace common {

std::optional<std::vector<std::string>> SplitCommandWords(std::string_view line) {
    std::vector<std::string> words;
    std::string word;
    // Kept apart from word.empty(), so that '' yields an empty word while a run of blanks yields
    // none.
    bool inWord = false;
    for (size_t i = 0; i < line.size(); ++i) {
        char c = line[i];
        if (c == ' ' || c == '\t' || c == '\n') {
            if (inWord) words.push_back(std::move(word));
            // A moved-from string has no specified content, so it is cleared before reuse.
            word.clear();
            inWord = false;
        } else if (c == '\\') {
            if (i + 1 == line.size()) {
                word += c;
                inWord = true;
            } else if (line[++i] != '\n') {
                // The condition has already stepped onto the escaped character; an escaped newline
                // adds nothing and starts no word.
                word += line[i];
                inWord = true;
            }
        } else if (c == '\'') {
            size_t close = line.find('\'', i + 1);
            if (close == std::string_view::npos) return std::nullopt;
            word.append(line.substr(i + 1, close - i - 1));
            // The loop's own ++i then steps past the closing quote.
            i = close;
            inWord = true;
        } else if (c == '"') {
            for (++i;; ++i) {
                if (i == line.size()) return std::nullopt;
                char d = line[i];
                if (d == '"') break;
                if (d == '\\' && i + 1 < line.size()) {
                    char next = line[i + 1];
                    if (next == '\n') {
                        ++i;
                        continue;
                    }
                    if (next == '"' || next == '\\' || next == '$' || next == '`') {
                        word += next;
                        ++i;
                        continue;
                    }
                }
                // A backslash before any other character stays: "\n" keeps both characters.
                word += d;
            }
            inWord = true;
        } else {
            word += c;
            inWord = true;
        }
    }
    if (inWord) words.push_back(std::move(word));
    return words;
}

}   // namespace common
