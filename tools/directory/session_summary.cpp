#include "tools/directory/session_summary.h"

#include <QFile>

#include <optional>
#include <string>
#include <string_view>

#include "platform/common/profile_file.h"
#include "platform/common/profile_lines.h"
#include "tools/common/keys.h"
#include "tools/common/session_file.h"
#include "tools/directory/native_names.h"

namespace {

// A file's text, looked up key by key as the profile functions read a file.
class FileText {
public:
    explicit FileText(std::string text) : text_(std::move(text)) {}

    // The key's value as GetPrivateProfileString gives it into the dialer's buffer.
    QString Text(const char* section, const char* key) const {
        const SessionKey* entry = FindSessionKey(section, key);
        std::optional<std::string> found = common::ProfileTextValue(text_, section, key);
        std::string_view value = found ? std::string_view(*found) : entry->textDefault;
        value = value.substr(0, static_cast<size_t>(entry->size - 1));
        // Session files are single-byte text; UTF-8 shows as such, anything else as Latin-1.
        QString text = QString::fromUtf8(value.data(), static_cast<qsizetype>(value.size()));
        if (text.contains(QChar::ReplacementCharacter))
            text = QString::fromLatin1(value.data(), static_cast<qsizetype>(value.size()));
        return text;
    }

    // The key's value as the dialer's signed 16-bit reading gives it.
    int16_t Int(const char* section, const char* key) const {
        const SessionKey* entry = FindSessionKey(section, key);
        std::optional<std::string> found = common::ProfileTextValue(text_, section, key);
        UINT value = found ? common::ProfileIntValue(*found, entry->intDefault)
                           : static_cast<UINT>(entry->intDefault);
        return static_cast<int16_t>(value);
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
