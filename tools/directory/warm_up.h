// What the directory window's first frame takes from the toolkit and would otherwise read
// in turn on the window's thread, read ahead on threads of their own while the window is
// being made:
//
//   the font database: the font configuration's files and an entry for every font, read
//   at the first text a widget measures (about 5 ms, most of a text window's first
//   frame beyond an empty one's);
//   the image format plugins, which Qt loads at the first image it reads: the menu bar's
//   and the tool bar's extension buttons read their icons as they are made.
//
// Qt takes both from any thread and guards them: the window's thread finds them ready, or
// waits where it would have read them itself; nothing is read twice. Made before the
// widgets, ended (waited for) with the window.
#pragma once

#include <thread>

class WarmUp {
public:
    WarmUp();
    ~WarmUp() = default;

    WarmUp(const WarmUp&) = delete;
    WarmUp& operator=(const WarmUp&) = delete;

private:
    std::jthread fonts_;
    std::jthread images_;
};
