// Desktop notifications: what the program has to tell a user who may not be looking at a
// terminal (started from the menu or the file manager), shown by the desktop's
// notification service beside the line on standard error. Each call is one notification
// under the program's name and icon; the caller says each thing once.
//
// Telling never waits and never fails: the notification is handed over and the call
// returns. No session bus, no notification service on it, or a service slow to answer
// costs the caller nothing; the notification is then lost, as it would be unseen.
//
//   desktop    org.freedesktop.Notifications on the session bus, through QtDBus, from a
//              thread of its own (platform/desktop/notify.cpp)
//   simulated  a record of the notifications (platform/sim/notify.cpp)
#pragma once

// Sent with every notification.
inline constexpr char NOTIFY_APP_NAME[] = "Velmora Dialer";
inline constexpr char NOTIFY_APP_ICON[] = "velmora-dialer";   // the installed icon's name

// A notification with the summary (its first line, in bold on most desktops) and the
// body, both plain text.
void NotifyUser(const char* summary, const char* body);

// For the end of the run: waits at most ms for the notifications told so far to be
// handed to the service, so that the process does not end with one still queued.
void FinishNotifications(int ms);
