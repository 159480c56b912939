// Tells the host's echo of a masked answer from the host's own words, for the dialogue
// trace (trace_log.h), so that the trace hides the one and shows the other however the
// reads fall.
//
// A masked answer goes out (Expect, then Sent with its bytes); from then on the received
// bytes are watched. A run of bytes that repeats the answer from its first byte on is the
// echo: once it holds the whole answer, or a line end follows it (a host that echoes
// only part), the run is written as "***". A run that breaks off on any other byte was
// the host's own words and is written as it came. A run is held back, not written, while
// it is still open at the end of a read, and is decided by the next one; the bytes that
// break a run are tried again as the start of the echo, so a host's word that begins like
// the answer does not hide the echo behind it.
//
// The watch ends with the echo, at the first line end (the host's own line has begun),
// and when the dialer sends anything but the answer's line end, or a new answer; a run
// still held then counts as echo. The answer's bytes are kept only while the watch is
// on, and wiped when it ends.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace common {

class EchoMask {
public:
    EchoMask() = default;
    EchoMask(const EchoMask&) = delete;
    EchoMask& operator=(const EchoMask&) = delete;
    ~EchoMask() { Forget(); }

    // The next `count` bytes sent are an answer to be masked; ends any earlier watch.
    // True when a run held back from the earlier watch is due as "***".
    bool Expect(size_t count);
    // How many bytes of the answer are still to go out.
    size_t Due() const { return due_; }
    // The leading bytes of `bytes` that belong to the answer (at most Due()) go out now;
    // returns how many of them there were. Bytes after the answer in a later send end the
    // watch unless they are only its line end: `EndsWatch` says whether they would.
    size_t Sent(std::string_view bytes);
    static bool EndsWatch(std::string_view bytes);

    bool Watching() const { return watching_; }
    // Appends to `out` what the trace shows of one read: its bytes, with each echo run
    // as "***" and a run still open held back.
    void Filter(std::string_view bytes, std::string& out);
    // Ends the watch and wipes the answer; true when a run was held back, which then
    // counts as echo. Bytes of the answer still due stay due.
    bool End();
    // Ends the watch and forgets any answer still due.
    void Forget();

private:
    void Mask(std::string& out);

    std::vector<char> answer_;     // capacity fixed at Expect: nothing is copied on growth
    std::vector<size_t> border_;   // border_[i]: the longest proper border of answer_[0..i]
    size_t due_ = 0;
    bool watching_ = false;
    size_t run_ = 0;   // bytes received in a row that repeat answer_ from its start, held
};

}   // namespace common
