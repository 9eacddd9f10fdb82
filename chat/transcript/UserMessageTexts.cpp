#include "chat/transcript/UserMessageTexts.h"

#include "core/LocaleText.h"

#include <QRegularExpression>
#include <QStringList>

qint64 userTextLineCount(const QString &text)
{
    if (text.isEmpty())
        return 0;
    return text.count(u'\n') + 1;
}

bool isLongUserText(const QString &text)
{
    return userTextLineCount(text) > 40 || text.toUtf8().size() > 6000;
}

QString longUserTextLabel(const QString &text, bool pasted)
{
    return (pasted ? QStringLiteral("Pasted text") : QStringLiteral("Long message")) + QStringLiteral(" \u00b7 ")
        + LocaleText::groupedNumber(userTextLineCount(text)) + QStringLiteral(" lines");
}

QString longUserTextPreview(const QString &text)
{
    return text.split(u'\n').mid(0, 6).join(u'\n');
}

QString messageFileServerPath(const QString &path)
{
    static const QRegularExpression drive(QStringLiteral("^[A-Za-z]:([\\\\/]|$)"));
    if (!drive.match(path).hasMatch())
        return path;
    QString out = QStringLiteral("/") + QString(path).replace(u'\\', u'/');
    if (out.size() == 3)
        out += u'/';
    return out;
}
