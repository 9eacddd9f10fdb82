/*
 * Derives a dialog's button labels, its reply to the page and the asking origin's display name
 * from plain fields, keeping no state between calls. The label order carries meaning: the
 * presenter reads index 0 as acceptance, so the accepting label has to stay first.
 */
#include "browser/PageDialog.h"

#include <QCoreApplication>

QStringList PageDialog::buttons() const
{
    if (kind == Kind::leave)
        return {QCoreApplication::translate("PageDialog", "Leave"), QCoreApplication::translate("PageDialog", "Stay")};
    QStringList buttons{QCoreApplication::translate("PageDialog", "OK")};
    if (kind != Kind::alert)
        buttons << QCoreApplication::translate("PageDialog", "Cancel");
    return buttons;
}

// For `leave`, `ok` stands for "Leave": the page gets the empty text then, and none for "Stay".
std::optional<QString> PageDialog::answer(bool ok, const QString &fieldText) const
{
    if (!ok)
        return std::nullopt;
    // An emptied field still answers: the empty text, never none.
    return kind == Kind::prompt ? (fieldText.isNull() ? QString(QLatin1String("")) : fieldText) : QString(QLatin1String(""));
}

QString pageOriginName(const PageOrigin &origin)
{
    if (origin.host.isEmpty())
        return QCoreApplication::translate("PageDialog", "This page");
    QString name = origin.host.contains(QLatin1Char(':')) ? QLatin1Char('[') + origin.host + QLatin1Char(']') : origin.host;
    if (origin.port != 0)
        name += QLatin1Char(':') + QString::number(origin.port);
    return name;
}
