#include "tools/directory/session_copy.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QObject>

#include <string>

#include "platform/common/profile_file.h"
#include "platform/common/profile_lines.h"
#include "tools/common/session_file.h"
#include "tools/directory/directory_state.h"
#include "tools/directory/native_names.h"

namespace directory {
namespace {

// The statistics a duplicate starts again from: the copy is another host's record.
constexpr const char* STATISTICS[] = {"Calls", "Hours", "Minutes", "Seconds"};

// A name in the sessions folder for a copy of `base`: "base copy.ini", "base copy 2.ini"...
QString CopyName(const QString& base) {
    const QDir folder(SessionsFolder());
    QString name = QObject::tr("%1 copy.ini").arg(base);
    for (int n = 2; folder.exists(name); ++n) name = QObject::tr("%1 copy %2.ini").arg(base).arg(n);
    return folder.filePath(name);
}

}   // namespace

QString DuplicateSession(const QString& path, QString* why) {
    if (!MakeSessionsFolder()) {
        *why = QObject::tr("the sessions folder %1 cannot be made").arg(SessionsFolder());
        return {};
    }
    std::string text;
    const QByteArray name = NativePath(path);
    if (const common::ReadResult read = ReadSessionFile(name.constData(), text);
        read != common::ReadResult::Ok) {
        // The path's reason is said only where it is more than that it cannot be read.
        *why = read == common::ReadResult::Missing
                   ? QObject::tr("%1 cannot be read").arg(path)
                   : QObject::tr("%1 cannot be read: %2")
                         .arg(path, QString::fromLocal8Bit(ReadFailure(name.constData(), read)));
        return {};
    }
    for (const char* section : {"Month", "Total"})
        for (const char* key : STATISTICS)
            if (common::ProfileTextValue(text, section, key))
                if (auto zeroed = common::ProfileTextWithValue(text, section, key, "0"))
                    text = std::move(*zeroed);
    const QString copy = CopyName(QFileInfo(path).completeBaseName());
    QFile file(copy);
    const auto size = static_cast<qint64>(text.size());
    const bool written = file.open(QIODevice::WriteOnly | QIODevice::NewOnly) &&
                         file.setPermissions(QFile::ReadOwner | QFile::WriteOwner) &&
                         file.write(text.data(), size) == size && file.flush();
    if (!written) {
        *why = QObject::tr("%1 could not be written: %2").arg(copy, file.errorString());
        if (file.isOpen()) file.remove();
        return {};
    }
    file.close();
    return copy;
}

}   // namespace directory
