/*
 * Writes and reads plain text through Qt's clipboard, naming the Clipboard mode in each call so
 * that the mouse selection stays untouched.
 */
#include "ui/SystemPasteboard.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>

void SystemPasteboard::clearContents()
{
    QGuiApplication::clipboard()->clear(QClipboard::Clipboard);
}

void SystemPasteboard::writeString(const QString &text, bool concealed)
{
    auto *data = new QMimeData;
    data->setText(text);
    if (concealed) {
        data->setData(QString::fromLatin1(concealedType), QByteArray());
        data->setData(QString::fromLatin1(passwordManagerHint), QByteArrayLiteral("secret"));
    }
    // Text and markers go over in one step, so a concealed text is never there without them. The
    // clipboard then owns data.
    QGuiApplication::clipboard()->setMimeData(data, QClipboard::Clipboard);
}

std::optional<QString> SystemPasteboard::string() const
{
    const QMimeData *data = QGuiApplication::clipboard()->mimeData(QClipboard::Clipboard);
    if (!data || !data->hasText())
        return std::nullopt;
    return data->text();
}
