#include "tools/directory/session_port.h"

#include <sys/stat.h>
#include <sys/sysmacros.h>

#include "platform/common/com_names.h"

SessionPort FindSessionPort(const QString& portName) {
    SessionPort port;
    const QByteArray name = portName.toUtf8();
    const std::optional<std::string> path = common::DevicePath(std::string_view(name));
    if (!path) {
        port.key = QStringLiteral("name:") + portName;
        return port;
    }
    struct stat st {};
    if (::stat(path->c_str(), &st) == 0 && S_ISCHR(st.st_mode)) {
        port.present = true;
        port.device = st.st_rdev;
        port.key = QStringLiteral("device:%1.%2").arg(major(st.st_rdev)).arg(minor(st.st_rdev));
        return port;
    }
    port.key = QStringLiteral("path:") + QString::fromStdString(*path);
    return port;
}
