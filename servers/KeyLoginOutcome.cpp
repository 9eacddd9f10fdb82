#include "servers/KeyLoginOutcome.h"

#include <QCoreApplication>

KeyLoginOutcome KeyLoginOutcome::allRefused(QList<ManagedKey> offered, bool passwordOffered, QList<ManagedKey> elsewhere)
{
    KeyLoginOutcome outcome;
    outcome.refused = std::move(offered);
    outcome.passwordRefused = passwordOffered;
    outcome.elsewhere = std::move(elsewhere);
    return outcome;
}

QStringList KeyLoginOutcome::detailLines(const std::optional<QString> &thisDeviceFingerprint) const
{
    const QString mac = QCoreApplication::translate("KeyLoginOutcome", "computer");
    const auto label = [&](const ManagedKey &key) {
        if (thisDeviceFingerprint && *thisDeviceFingerprint == key.fingerprint)
            return QCoreApplication::translate("KeyLoginOutcome", "This computer's key");
        return key.name;
    };
    QStringList lines;
    for (const auto &key : refused)
        lines.append(label(key) + QCoreApplication::translate("KeyLoginOutcome", ": refused"));
    for (const auto &key : unusable)
        lines.append(label(key) + QCoreApplication::translate("KeyLoginOutcome", ": couldn't be used on this ") + mac);
    if (!untried.isEmpty()) {
        QStringList labels;
        for (const auto &key : untried)
            labels.append(label(key));
        lines.append(QCoreApplication::translate("KeyLoginOutcome", "Not tried yet: ") + labels.join(QStringLiteral(", ")));
    }
    for (const auto &key : elsewhere)
        lines.append(key.name + QCoreApplication::translate("KeyLoginOutcome", ": not on this ") + mac);
    if (passwordRefused)
        lines.append(QCoreApplication::translate("KeyLoginOutcome", "Password: refused"));
    return lines;
}

KeysRefused::KeysRefused(KeyLoginOutcome outcome)
    : UserError(QCoreApplication::translate("KeysRefused", "The server didn't accept any of the offered keys.")),
      outcome(std::move(outcome))
{}

QList<ManagedKey> keysAtIndexes(const QList<quint32> &positions, const QList<ManagedKey> &keys)
{
    QList<ManagedKey> out;
    for (const quint32 position : positions)
        if (position < quint32(keys.size()))
            out.append(keys.at(position));
    return out;
}
