#include "tools/directory/warm_up.h"

#include <QBuffer>
#include <QByteArray>
#include <QFontDatabase>
#include <QImageReader>

namespace {

// The first bytes of a PNG file: enough for every plugin to be asked whether it reads
// one, which loads them all.
constexpr char PNG_SIGNATURE[] = "\x89PNG\r\n\x1a\n";

void LoadImagePlugins() {
    QByteArray bytes(PNG_SIGNATURE, sizeof PNG_SIGNATURE - 1);
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer, "png");
    reader.canRead();
}

}   // namespace

WarmUp::WarmUp() : fonts_([] { QFontDatabase::families(); }), images_(LoadImagePlugins) {}
