// Desktop build of the controls' texts and messages (see platform/windows.h for the
// rules).
#include "platform/desktop/controls.h"

#include <QApplication>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QProxyStyle>
#include <QPushButton>
#include <QStyleFactory>

#include <string.h>   // explicit_bzero

#include <algorithm>
#include <cstring>
#include <memory>
#include <utility>

#include "platform/windows.h"

namespace desktop {

QString WithoutMnemonic(const QString& text) {
    QString out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i] == u'&' && i + 1 < text.size())
            ++i;
        else if (text[i] == u'&')
            continue;
        out += text[i];
    }
    return out;
}

namespace {

// The edit's password character comes from the style; this one answers with the
// program's character and shows no last-typed character in clear.
class MaskStyle final : public QProxyStyle {
public:
    explicit MaskStyle(QChar mask)
        : QProxyStyle(QStyleFactory::create(QApplication::style()->name())), mask_(mask) {}

    int styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                  QStyleHintReturn* returnData) const override {
        if (hint == SH_LineEdit_PasswordCharacter) return mask_.unicode();
        if (hint == SH_LineEdit_PasswordMaskDelay) return 0;
        return QProxyStyle::styleHint(hint, option, widget, returnData);
    }

private:
    QChar mask_;
};

}   // namespace

void SetControlText(WindowObject* control, const QString& text) {
    QWidget* w = control->widget;
    if (auto* label = qobject_cast<QLabel*>(w)) {
        label->setText(text);
        label->setAccessibleName(text);
    } else if (auto* button = qobject_cast<QPushButton*>(w)) {
        button->setText(text);
        button->setAccessibleName(WithoutMnemonic(text));
    } else if (auto* group = qobject_cast<QGroupBox*>(w)) {
        group->setTitle(text);
        group->setAccessibleName(WithoutMnemonic(text));
    } else if (auto* edit = qobject_cast<QLineEdit*>(w)) {
        edit->setText(text);
    }
}

namespace {

LRESULT SetPasswordChar(WindowObject* control, QLineEdit* edit, WPARAM c) {
    if (c == 0) {
        edit->setEchoMode(QLineEdit::Normal);
        edit->setStyle(nullptr);
        control->maskStyle.reset();
        return 0;
    }
    // A Latin-1 character, as the program's texts are single bytes.
    auto style = std::make_unique<MaskStyle>(QChar(static_cast<char16_t>(c & 0xFF)));
    edit->setStyle(style.get());
    // Password mode is also what refuses copy, cut and drag of the masked text.
    edit->setEchoMode(QLineEdit::Password);
    control->maskStyle = std::move(style);
    return 0;
}

// The buffer's first 16-bit word is the most bytes to copy. The text goes out as UTF-8
// and a cut never splits a character, so a cut of an ASCII answer is exactly that many
// characters and a longer character is left out whole.
LRESULT GetLine(QLineEdit* edit, LPARAM lParam) {
    auto* buffer = reinterpret_cast<char*>(lParam);
    if (buffer == nullptr) return 0;
    WORD most;
    std::memcpy(&most, buffer, sizeof most);
    QByteArray bytes = edit->text().toUtf8();
    qsizetype n = std::min<qsizetype>(most, bytes.size());
    if (n < bytes.size())
        while (n > 0 && (static_cast<uint8_t>(bytes[n]) & 0xC0) == 0x80) --n;
    std::memcpy(buffer, bytes.constData(), static_cast<size_t>(n));
    // The answer is a password as a rule: this copy must not stay behind in freed memory.
    explicit_bzero(bytes.data(), static_cast<size_t>(bytes.size()));
    return n;
}

}   // namespace

LRESULT ControlMessage(WindowObject* control, UINT message, WPARAM wParam, LPARAM lParam) {
    auto* edit = qobject_cast<QLineEdit*>(control->widget.data());
    if (edit == nullptr) return 0;
    if (message == EM_SETPASSWORDCHAR) return SetPasswordChar(control, edit, wParam);
    if (message == EM_GETLINE) return GetLine(edit, lParam);
    return 0;
}

}   // namespace desktop
