// The names of files whose bytes are not UTF-8 text, which a QString cannot hold: Qt's
// own listing of a folder leaves them out, and a decoded name (with U+FFFD in it) opens
// no file. Such a file is listed under its name with each byte that is not text escaped
// ("caf\xE9.ini"), and that shown path is kept beside the file's true bytes, so that the
// directory's own reading and copying of the file open the right one. What hands a path
// to another program or to Qt (the dialer, the editor, the trash) cannot be given it.
//
//   ShownPath(native)    the path to show and key a row by
//   NativePath(path)     the bytes that open it
//   NameIsText(path)     false for a path shown with escapes
#pragma once

#include <QByteArray>
#include <QString>

namespace directory {

QString ShownPath(const QByteArray& native);
QByteArray NativePath(const QString& path);
bool NameIsText(const QString& path);

}   // namespace directory
