#include "tools/directory/native_names.h"

#include <QFile>
#include <QHash>
#include <QReadWriteLock>
#include <QUtf8StringView>

#include <string>

#include "platform/common/printable.h"

namespace directory {
namespace {

// The shown paths of names that are not text, and their bytes; read by the reading
// threads too.
struct NativeNames {
    QReadWriteLock lock;
    QHash<QString, QByteArray> bytes;
};

NativeNames& Names() {
    static NativeNames names;
    return names;
}

// The name with each byte that is no part of UTF-8 text written \xNN, and the controls
// escaped as on a terminal.
std::string Escaped(const QByteArray& native) {
    std::string text;
    for (qsizetype i = 0; i < native.size();) {
        const auto byte = static_cast<unsigned char>(native[i]);
        qsizetype length = byte < 0x80 ? 1 : 0;
        for (qsizetype n = 2; length == 0 && n <= 4 && i + n <= native.size(); ++n)
            if (QUtf8StringView(native.constData() + i, n).isValidUtf8()) length = n;
        if (length == 0) {
            static constexpr char HEX[] = "0123456789ABCDEF";
            text += {'\\', 'x', HEX[byte >> 4], HEX[byte & 0xF]};
            ++i;
        } else {
            text.append(native.constData() + i, static_cast<size_t>(length));
            i += length;
        }
    }
    return common::Printable(text);
}

}   // namespace

QString ShownPath(const QByteArray& native) {
    const QString decoded = QFile::decodeName(native);
    if (QFile::encodeName(decoded) == native) return decoded;
    const QString shown = QString::fromStdString(Escaped(native));
    NativeNames& names = Names();
    QWriteLocker locked(&names.lock);
    names.bytes.insert(shown, native);
    return shown;
}

QByteArray NativePath(const QString& path) {
    NativeNames& names = Names();
    QReadLocker locked(&names.lock);
    const auto it = names.bytes.constFind(path);
    return it != names.bytes.constEnd() ? *it : QFile::encodeName(path);
}

bool NameIsText(const QString& path) {
    NativeNames& names = Names();
    QReadLocker locked(&names.lock);
    return !names.bytes.contains(path);
}

}   // namespace directory
