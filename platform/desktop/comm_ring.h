// A byte ring of fixed capacity, the input and output queue of a termios port. Its free
// and used space come as at most two pieces, so one readv() fills it and one writev()
// empties it. A byte that leaves the ring is overwritten at once, and the whole ring when
// it is cleared or goes: a typed password passes through the output queue, and must not
// stay in the process's memory after it has been sent.
#pragma once

#include <string.h>   // explicit_bzero: a wipe that the compiler keeps before a free
#include <sys/uio.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

namespace desktop {

class Ring {
public:
    explicit Ring(size_t capacity) : data_(capacity) {}
    ~Ring() { explicit_bzero(data_.data(), data_.size()); }
    Ring(const Ring&) = delete;
    Ring& operator=(const Ring&) = delete;

    size_t size() const { return count_; }
    size_t capacity() const { return data_.size(); }
    size_t room() const { return data_.size() - count_; }
    bool empty() const { return count_ == 0; }
    void clear() {
        explicit_bzero(data_.data(), data_.size());
        head_ = count_ = 0;
    }

    // The free space as at most two pieces, so one readv() can fill all of it.
    int freeSpans(iovec spans[2]) {
        size_t tail = (head_ + count_) % data_.size();
        size_t first = std::min(room(), data_.size() - tail);
        spans[0] = {data_.data() + tail, first};
        spans[1] = {data_.data(), room() - first};
        return spans[1].iov_len ? 2 : 1;
    }
    void commit(size_t n) { count_ += n; }

    // The queued bytes as at most two pieces, so one writev() can send all of them.
    int usedSpans(iovec spans[2]) {
        size_t first = std::min(count_, data_.size() - head_);
        spans[0] = {data_.data() + head_, first};
        spans[1] = {data_.data(), count_ - first};
        return spans[1].iov_len ? 2 : 1;
    }
    void consume(size_t n) {
        iovec spans[2];
        usedSpans(spans);
        size_t first = std::min(n, spans[0].iov_len);
        Wipe(spans[0].iov_base, first);
        Wipe(spans[1].iov_base, n - first);
        head_ = (head_ + n) % data_.size();
        count_ -= n;
    }

    size_t push(const uint8_t* src, size_t n) {
        n = std::min(n, room());
        iovec spans[2];
        freeSpans(spans);
        size_t first = std::min(n, spans[0].iov_len);
        std::memcpy(spans[0].iov_base, src, first);
        std::memcpy(spans[1].iov_base, src + first, n - first);
        commit(n);
        return n;
    }
    size_t pop(uint8_t* dst, size_t n) {
        n = std::min(n, count_);
        iovec spans[2];
        usedSpans(spans);
        size_t first = std::min(n, spans[0].iov_len);
        std::memcpy(dst, spans[0].iov_base, first);
        std::memcpy(dst + first, spans[1].iov_base, n - first);
        consume(n);
        return n;
    }

private:
    // The matcher takes one byte at a time: a few bytes are wiped in line, through
    // volatile stores the compiler must keep, without a call per byte.
    static void Wipe(void* at, size_t n) {
        if (n > 16) {
            explicit_bzero(at, n);
            return;
        }
        auto* bytes = static_cast<volatile uint8_t*>(at);
        for (size_t i = 0; i < n; ++i) bytes[i] = 0;
    }

    std::vector<uint8_t> data_;
    size_t head_ = 0;
    size_t count_ = 0;
};

}   // namespace desktop
