/*
 * Runs edits of the shared session text so that nested ones settle and are told as one change, and
 * works out how long a key's value may be.
 */
#include "tools/editor/edited_session.h"

#include <algorithm>

#include "platform/common/com_names.h"
#include "tools/common/keys.h"

void EditedSession::Change(Origin origin, const Edit& edit) {
    if (origin == Origin::User) userEdited_ = true;
    ++depth_;
    edit(text_);
    // Only the outermost edit runs the followers. A follower that calls Change itself is at depth
    // 2, so it does not start them again.
    if (depth_ == 1)
        for (const Follower& f : followers_)
            if (f.owner) f.follow(text_);
    if (--depth_ == 0) emit Changed();
}

void EditedSession::Follow(QObject* owner, Edit follow) {
    followers_.push_back({owner, std::move(follow)});
}

int EditedSession::MaxLength(const char* section, const char* key) const {
    const SessionKey* k = FindSessionKey(section, key);
    if (!k || k->use != KeyUse::Text) return 0;
    // A size of 40 allows 39 characters; an AfterDialPrefix entry can only lower that.
    int most = k->size - 1;
    for (const SessionKey* e = k; e; e = FindSessionKey(section, key, e))
        if (e->sizeRule == KeySize::AfterDialPrefix)
            most = std::min<int>(
                most, DIAL_BUFFER - 1 - static_cast<int>(text_.Read("Modem", "Dial").size()));
    return std::max(most, 0);
}

std::string EditedSession::DeviceOf(const std::string& port) {
    return common::DevicePath(port).value_or(port);
}
