// What the directory shows of one session file: the host, the number and the port, the
// call statistics this month and in all, read as the dialer reads them.
//
// The file is read once, under the shared lock every reader of a session file takes
// (platform/common/profile_file.h), and each key is then looked up in that text by the
// profile code's own reader of a text (platform/common/profile_lines.h) and read as the
// dialer reads it, with the default, the buffer size and the 16-bit reading of the key
// table (tools/common/key_value.h): a Name of 100 characters shows its first 79, a Port
// of "COM10:" shows "COM10", Calls=70000 shows 4464. A text shows as the tools show a
// file's bytes (tools/common/shown_text.h). The month's figures are those stored: the
// dialer itself starts them again at its next start when it finds that a new month has
// begun.
// Nothing here touches global state, so many files can be read at once off the window's
// thread.
#pragma once

#include <QMetaType>
#include <QString>

#include <cstdint>

// Hours, minutes and seconds as the dialer keeps them: three signed 16-bit numbers, taken
// as stored.
struct CallTime {
    int16_t hours = 0;
    int16_t minutes = 0;
    int16_t seconds = 0;

    // "%02i:%02i:%02i", as the dialer's status window shows it.
    QString Text() const;
    // For sorting: the whole time in seconds.
    qint64 TotalSeconds() const;
    bool operator==(const CallTime&) const = default;
};

struct SessionSummary {
    bool readable = false;
    QString problem;   // why not, in words for the user
    QString name;
    QString phone;
    QString port;
    int16_t monthCalls = 0;
    CallTime monthTime;
    int16_t totalCalls = 0;
    CallTime totalTime;
    bool operator==(const SessionSummary&) const = default;
};
Q_DECLARE_METATYPE(SessionSummary)

SessionSummary ReadSessionSummary(const QString& path);
