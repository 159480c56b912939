/*
 * Walks the tagged entries by index, asking for one run at a time and moving on when the owner
 * reports a failed one. Advance is the single place that picks an entry, and it leaves the queue
 * dialling, waiting for a port or finished. Finish is the single way back to idle. The index must
 * keep naming the right entry while tags come and go, which Untag sees to.
 */
#include "tools/directory/dial_queue.h"

#include <utility>

DialQueue::DialQueue(PortOf portOf, PortHeld portHeld, QObject* parent)
    : QObject(parent), portOf_(std::move(portOf)), portHeld_(std::move(portHeld)) {}

bool DialQueue::Toggle(const QString& path) {
    if (entries_.contains(path)) {
        Untag(path);
        return false;
    }
    Tag(path);
    return true;
}

void DialQueue::Tag(const QString& path) {
    if (entries_.contains(path)) return;
    entries_.append(path);
    emit Changed();
}

void DialQueue::Untag(const QString& path) {
    const qsizetype place = entries_.indexOf(path);
    if (place < 0) return;
    entries_.removeAt(place);
    // With A, B, C tagged and C current (at_ 2), untagging A makes at_ 1, which is still C.
    if (Running() && place < at_) {
        --at_;
    } else if (Running() && place == at_ && path == current_ && !currentGone_) {
        // at_ is the next entry now; the run goes on, and the queue after it.
        currentGone_ = true;
        // A waiting entry has no run whose end would move the queue on, so the next is chosen
        // here; a dialling one keeps its run.
        if (state_ == State::Waiting) return Advance();
    }
    emit Changed();
}

void DialQueue::Clear() {
    Stop();
    if (entries_.isEmpty()) return;
    entries_.clear();
    emit Changed();
}

int DialQueue::PlaceOf(const QString& path) const {
    return static_cast<int>(entries_.indexOf(path)) + 1;
}

void DialQueue::Start() {
    if (Running() || entries_.isEmpty()) return;
    round_ = 1;
    at_ = 0;
    Advance();
}

void DialQueue::Stop() {
    if (!Running()) return;
    const bool dialling = state_ == State::Dialling;
    // A copy, because Finish clears current_ before the path is used again.
    const QString path = current_;
    // Idle before the Quit is asked for, so the end of that run is ignored by RunEnded.
    Finish(End::Stopped, path);
    if (dialling) emit QuitWanted(path);
}

void DialQueue::CallStands(const QString& path) {
    if (state_ == State::Dialling && path == current_) Finish(End::Connected, path);
}

void DialQueue::RunEnded(const QString& path, const RunOutcome& outcome) {
    // The path does not matter here: at_ has not moved, so the same entry's port is asked about
    // again.
    if (state_ == State::Waiting) return Advance();
    if (state_ != State::Dialling || path != current_) return;
    if (outcome.state != RunOutcome::State::Failed) return Finish(End::Halted, path);
    // When the current entry was untagged, at_ already names its successor, and a step would skip
    // that one.
    if (!currentGone_) ++at_;
    Advance();
}

void DialQueue::Advance() {
    // Each pass moves at_ on or ends a round, and the rounds are bounded: the loop ends
    // also when no entry can be dialled.
    for (;;) {
        if (at_ >= entries_.size()) {
            // round_ starts at 1, so with ROUNDS at 3 an entry that keeps failing is dialled three
            // times at most.
            if (round_ >= ROUNDS || entries_.isEmpty()) return Finish(End::Exhausted, {});
            ++round_;
            at_ = 0;
        }
        const QString path = entries_.at(at_);
        const std::optional<QString> port = portOf_(path);
        if (!port) {
            ++at_;
            continue;
        }
        current_ = path;
        currentGone_ = false;
        if (portHeld_(*port)) {
            state_ = State::Waiting;
            emit Changed();
            return;
        }
        state_ = State::Dialling;
        emit Changed();
        // The owner may end the run before this returns (a dialer that cannot start).
        emit DialWanted(path);
        return;
    }
}

void DialQueue::Finish(End end, const QString& path) {
    // Reset before the signals, so that a listener finds the queue idle and can start it again.
    state_ = State::Idle;
    current_.clear();
    currentGone_ = false;
    emit Changed();
    emit Ended(end, path);
}
