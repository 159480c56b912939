#include "tools/directory/session_summary.h"

#include <QFile>

#include <string>

#include "platform/common/profile_file.h"
#include "platform/common/profile_lines.h"
#include "tools/common/key_value.h"
#include "tools/common/session_file.h"
#include "tools/common/shown_text.h"
#include "tools/directory/native_names.h"

namespace {

// A file's text, looked up key by key as the profile functions read a file.
class FileText {
public:
    explicit FileText(std::string text) : text_(std::move(text)) {}

    // The key's value as GetPrivateProfileString gives it into the dialer's buffer.
    QString Text(const char* section, const char* key) const {
        return ShownText(ReadKeyText(section, key, common::ProfileTextValue(text_, section, key)));
    }

    // The key's value as the dialer's signed 16-bit reading gives it.
    int16_t Int(const char* section, const char* key) const {
        return ReadKeyInt(section, key, common::ProfileTextValue(text_, section, key));
    }

    CallTime Time(const char* section) const {
        return {Int(section, "Hours"), Int(section, "Minutes"), Int(section, "Seconds")};
    }

private:
    std::string text_;
};

}   // namespace

QString CallTime::Text() const {
    return QString::asprintf("%02i:%02i:%02i", hours, minutes, seconds);
}

// The parts are summed as stored, even beyond 59: 1:90:05 gives 3600 + 5400 + 5 = 9005.
qint64 CallTime::TotalSeconds() const {
    return qint64{hours} * 3600 + qint64{minutes} * 60 + seconds;
}

SessionSummary ReadSessionSummary(const QString& path) {
    SessionSummary summary;
    std::string text;
    const QByteArray name = directory::NativePath(path);
    switch (const common::ReadResult read = ReadSessionFile(name.constData(), text)) {
    case common::ReadResult::Ok: break;
    case common::ReadResult::Missing:
        summary.problem = QStringLiteral("The file is gone.");
        return summary;
    default:
        summary.problem =
            QStringLiteral("The file cannot be read: %1.")
                .arg(QString::fromLocal8Bit(ReadFailure(name.constData(), read).c_str()));
        return summary;
    }
    const FileText file(std::move(text));
    summary.readable = true;
    summary.name = file.Text("Host", "Name");
    summary.phone = file.Text("Host", "Phone");
    summary.port = file.Text("Comm", "Port");
    summary.monthCalls = file.Int("Month", "Calls");
    summary.monthTime = file.Time("Month");
    summary.totalCalls = file.Int("Total", "Calls");
    summary.totalTime = file.Time("Total");
    return summary;
}
