#include "platform/common/trace_echo.h"

#include <string.h>   // explicit_bzero: a wipe that the compiler keeps before a free

#include <algorithm>

namespace common {
namespace {

bool IsLineEnd(char c) { return c == '\r' || c == '\n'; }

constexpr char MASK[] = "***";

}   // namespace

bool EchoMask::Expect(size_t count) {
    bool held = End();
    due_ = count;
    answer_.reserve(count);
    border_.reserve(count);
    return held;
}

size_t EchoMask::Sent(std::string_view bytes) {
    size_t n = std::min(due_, bytes.size());
    for (size_t i = 0; i < n; ++i) {
        // The border of the longer prefix, as the string matcher of Knuth, Morris and
        // Pratt keeps it: where a broken run can go on without reading a byte again.
        size_t k = answer_.empty() ? 0 : border_.back();
        while (k > 0 && answer_[k] != bytes[i]) k = border_[k - 1];
        if (!answer_.empty() && answer_[k] == bytes[i]) ++k;
        answer_.push_back(bytes[i]);
        border_.push_back(answer_.size() == 1 ? 0 : k);
    }
    due_ -= n;
    if (n > 0) watching_ = true;
    return n;
}

bool EchoMask::EndsWatch(std::string_view bytes) {
    return bytes.find_first_not_of("\r\n") != std::string_view::npos;
}

void EchoMask::Mask(std::string& out) {
    if (out.size() < 3 || out.compare(out.size() - 3, 3, MASK) != 0) out += MASK;
}

void EchoMask::Filter(std::string_view bytes, std::string& out) {
    size_t i = 0;
    for (; i < bytes.size() && watching_; ++i) {
        const char b = bytes[i];
        const size_t size = answer_.size();
        if (run_ < size && answer_[run_] == b) {
            // The whole answer: the echo is complete. While part of it has yet to go out,
            // the run waits for the rest.
            if (++run_ == size && due_ == 0) {
                Mask(out);
                End();
            }
            continue;
        }
        if (IsLineEnd(b)) {
            if (run_ > 0) Mask(out);   // an echo cut short by the host's line end
            End();
            break;   // the line end is shown with the rest
        }
        // The run breaks off: its start was the host's own words. What is left of it
        // that may still begin the echo stays held, this byte included.
        size_t k = run_;
        while (k > 0 && (k == size || answer_[k] != b)) k = border_[k - 1];
        if (k < size && answer_[k] == b) ++k;
        const size_t shown = run_ + 1 - k;   // from the front of the run and this byte
        out.append(answer_.data(), std::min(shown, run_));
        if (shown > run_) out += b;
        run_ = k;
    }
    out.append(bytes.substr(i));
}

bool EchoMask::End() {
    bool held = watching_ && run_ > 0;
    if (!answer_.empty()) explicit_bzero(answer_.data(), answer_.size());
    answer_.clear();
    border_.clear();
    watching_ = false;
    run_ = 0;
    return held;
}

void EchoMask::Forget() {
    End();
    due_ = 0;
}

}   // namespace common
