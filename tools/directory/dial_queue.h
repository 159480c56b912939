// The dial queue: sessions tagged in the directory and dialled in turn until one
// connects, the rotating dial of the BBS callers' dialers (minicom's dialing directory,
// Telix's queue). Each entry is one run of the dialer on its file, as Dial starts it,
// and the dialer makes that entry's redials itself; the queue only says which file is
// dialled next. It never calls the window: the owner starts and quits the runs it asks
// for and tells it how each run went.
//
// The rules:
//  - An entry's place is the order of tagging (1 the first tagged); untagging closes the
//    gap. Tags may change while the queue runs: a new one is dialled in its turn.
//  - One dialer at a time, so two entries of one port never dial at once. An entry whose
//    port another run holds (a Dial outside the queue) waits until a run ends.
//  - A run that fails (the dialer's status 1: the redials used up, the port refused) hands
//    on to the next entry; after the last, the queue goes round again from the first, as
//    minicom's does, but for ROUNDS rounds at most: then it ends as Exhausted.
//  - The first call that stands ends the queue (Connected); the call goes on as any
//    Dial's. A run that ends otherwise ends the queue too (Halted): its own Quit pressed
//    before a call, a dialer killed, a dialer that cannot be started.
//  - Stop ends the queue at once: the running entry's dialer is asked to Quit, and no
//    other is started.
//  - An entry that cannot be dialled at its turn (its file unreadable or gone) is passed.
//
//   Toggle(path) Tag(path) Untag(path) Clear()   the entries
//   Start() Stop()                                the queue's run
//   CallStands(path) RunEnded(path, outcome)      what the owner tells of every run
#pragma once

#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

#include "tools/directory/run_outcome.h"

class DialQueue : public QObject {
    Q_OBJECT
public:
    static constexpr int ROUNDS = 3;

    enum class State { Idle, Dialling, Waiting };
    enum class End { Connected, Stopped, Exhausted, Halted };

    // The key of the port a session dials on, or nothing when it cannot be dialled now.
    using PortOf = std::function<std::optional<QString>(const QString& path)>;
    // Whether a run outside the queue holds that port.
    using PortHeld = std::function<bool(const QString& port)>;

    DialQueue(PortOf portOf, PortHeld portHeld, QObject* parent = nullptr);

    // Tags an untagged entry, untags a tagged one; whether it is tagged now.
    bool Toggle(const QString& path);
    void Tag(const QString& path);
    void Untag(const QString& path);
    void Clear();

    const QStringList& Entries() const { return entries_; }
    // 1 for the first, 0 when not tagged.
    int PlaceOf(const QString& path) const;
    State Now() const { return state_; }
    bool Running() const { return state_ != State::Idle; }
    // The entry being dialled, or waiting for its port.
    const QString& Current() const { return current_; }
    int Round() const { return round_; }

    // From the first entry, in round 1; nothing when running or empty.
    void Start();
    void Stop();

    // The call of path's run stands.
    void CallStands(const QString& path);
    // A run has ended, of the queue or not (a port may be free now).
    void RunEnded(const QString& path, const RunOutcome& outcome);

signals:
    // The tags, the current entry or the state changed.
    void Changed();
    // Start the dialer on the file, as Dial does.
    void DialWanted(const QString& path);
    // Quit the dialer running on the file.
    void QuitWanted(const QString& path);
    // The queue's run is over; path is the entry that connected or halted it.
    void Ended(DialQueue::End end, const QString& path);

private:
    // Dials the entry at at_, or the next that can be dialled.
    void Advance();
    void Finish(End end, const QString& path);

    PortOf portOf_;
    PortHeld portHeld_;
    QStringList entries_;
    State state_ = State::Idle;
    QString current_;
    qsizetype at_ = 0;           // the current entry's place, from 0
    bool currentGone_ = false;   // untagged while it ran: at_ is the next one already
    int round_ = 0;
};
