// The session file as the editor's pages share it while it is edited. The pages read the
// text (session_text.h) and change it only through Change: each change (a keystroke, a
// choice, the port search's choice of a modem) is applied together with the keys that
// follow others (the terminal line follows the port, its speed and its flow control),
// and only then told, once, by Changed, after which the editor checks the file once.
// Whether the user has changed anything is kept here too, for the question at Cancel.
#pragma once

#include <QObject>
#include <QPointer>

#include <functional>
#include <string>
#include <vector>

#include "tools/editor/session_text.h"

class EditedSession : public QObject {
    Q_OBJECT
public:
    // Who made a change: the user, or the port search (which leaves nothing of the
    // user's to lose).
    enum class Origin { User, Search };
    using Edit = std::function<void(SessionText&)>;

    explicit EditedSession(SessionText& text) : text_(text) {}

    const SessionText& Text() const { return text_; }
    bool UserEdited() const { return userEdited_; }

    // Applies edit and the followers, then tells Changed. A change made within another
    // (a page's edit that writes through another of its own) is part of that one.
    void Change(Origin origin, const Edit& edit);
    // A rule that brings keys up to date after every change, before it is told, for as
    // long as owner lives.
    void Follow(QObject* owner, Edit follow);

    // The most characters the dialer reads of a key (0: no limit, an integer): the key
    // table's buffer, and for the number what the dial command leaves after the prefix.
    int MaxLength(const char* section, const char* key) const;
    // The device a port name stands for (the name itself when it stands for none).
    static std::string DeviceOf(const std::string& port);

signals:
    void Changed();

private:
    struct Follower {
        QPointer<QObject> owner;
        Edit follow;
    };
    SessionText& text_;
    std::vector<Follower> followers_;
    bool userEdited_ = false;
    int depth_ = 0;
};
