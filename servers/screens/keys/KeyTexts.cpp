/*
 * Builds the wording, file names and key grouping for the key screens from plain values, keeping
 * no state between calls. Most functions turn a name, count or label into a finished text.
 * keyLists is the exception: it sorts the library's keys and splits them into current and old
 * ones, using which devices hold each key.
 */
#include "servers/screens/keys/KeyTexts.h"

#include "core/sync/SyncDevice.h"
#include "servers/SshKeyLibrary.h"

#include <QCoreApplication>
#include <QSet>

namespace keytexts {
namespace {
// Free functions have no QObject::tr, so the strings are looked up under the KeyTexts context.
QString tr(const char *text)
{
    return QCoreApplication::translate("KeyTexts", text);
}

const QString shaPrefix = QStringLiteral("SHA256:");
} // namespace

QString shortFingerprint(const QString &fingerprint)
{
    const QString digest = fingerprint.startsWith(shaPrefix) ? fingerprint.mid(shaPrefix.size()) : fingerprint;
    // Six leading and four trailing characters plus the ellipsis make 11, so only digests of 13 or
    // more are cut. "abcdefghijklmnop" becomes "SHA256:abcdef…mnop"; a shorter one is returned as
    // it came, with or without the prefix.
    if (digest.size() < 13)
        return fingerprint;
    return shaPrefix + digest.left(6) + QChar(0x2026) + digest.right(4);
}

QString serverCount(qsizetype count)
{
    return count == 1 ? tr("on 1 server") : tr("on %1 servers").arg(count);
}

QString midSentence(const QString &label)
{
    return label.isEmpty() ? label : label.left(1).toLower() + label.mid(1);
}

QString holderLine(const QStringList &holders)
{
    return tr("Private key on ") + (holders.isEmpty() ? tr("none of your devices") : holders.join(QStringLiteral(", ")));
}

Chip chip(const ManagedKey &key, bool here)
{
    // Not being here wins over the kind: a device key held elsewhere gets notHere, never
    // thisDevice.
    if (!here)
        return Chip::notHere;
    return key.kind == ManagedKey::Kind::device ? Chip::thisDevice : Chip::none;
}

QString chipText(Chip chip)
{
    switch (chip) {
    case Chip::thisDevice:
        return tr("This device");
    case Chip::notHere:
        return tr("Not on this device");
    case Chip::none:
        break;
    }
    return {};
}

KeyLists keyLists(const SshKeyLibrary &library, const QList<SyncDevice> &devices, const std::optional<DevicesSeen> &seen,
                  Date now)
{
    QList<ManagedKey> sorted = library.keys();
    std::stable_sort(sorted.begin(), sorted.end(),
                     [&](const ManagedKey &a, const ManagedKey &b) { return library.sortsBefore(a, b); });
    KeyLists lists;
    QSet<QString> old;
    for (const auto &key : sorted) {
        // Old means an enclave key that isn't held here and has no holder among the devices. While
        // seen is empty no key counts as old, since missing holders would prove nothing.
        const bool isOld = key.enclave && !library.held().contains(key.fingerprint) && seen.has_value()
            && keyHolders(key.privateOn, library.thisDeviceID(), devices, seen, now).first.isEmpty();
        if (!isOld)
            continue;
        old.insert(key.fingerprint);
        lists.old.append(key);
        // unusedOld is a subset of old: such a key appears in both lists.
        if (library.serversWithKey(key.fingerprint).isEmpty())
            lists.unusedOld.append(key);
    }
    // The second pass takes the rest, so each key lands in either old or current, both in sorted
    // order.
    for (const auto &key : sorted)
        if (!old.contains(key.fingerprint))
            lists.current.append(key);
    return lists;
}

QString oldKeysRemovalTitle(const QList<ManagedKey> &keys)
{
    if (keys.size() == 1)
        return tr("Remove \u201C%1\u201D?").arg(keys.first().name);
    return tr("Remove %1 old device keys?").arg(keys.size());
}

QString newKeyName(const QString &typed, const QString &deviceName)
{
    return typed.isEmpty() ? deviceName + tr(" key") : typed;
}

QString importProblem(const QString &wording)
{
    if (wording.isEmpty())
        return wording;
    return wording.left(1).toUpper() + wording.mid(1);
}

bool mentionsPassphrase(const QString &wording)
{
    // Ignores case, so wording already capitalised by importProblem matches too.
    return wording.contains(QLatin1String("passphrase"), Qt::CaseInsensitive);
}

QString renameFooter(qsizetype servers)
{
    if (servers <= 0)
        return {};
    const QString count = servers == 1 ? tr("1 server") : tr("%1 servers").arg(servers);
    return tr("The name is the key's comment in authorized_keys. Updating it changes the line on %1, keeping a backup.")
        .arg(count);
}

QString exportFileName(const QString &keyName)
{
    QString out = QStringLiteral("id_");
    // Lower-cases the name and replaces everything but letters and digits: "Work Laptop-2" gives
    // "id_work_laptop_2".
    for (const QChar c : keyName.toLower())
        out += c.isLetterOrNumber() ? c : QLatin1Char('_');
    return out;
}

QString publicKeyFileName(const QString &keyName)
{
    QString out;
    // Keeps case, hyphens and underscores. Slashes and dots become hyphens, so the name can't add
    // a folder or another extension: "Work/a.b" gives "Work-a-b.pub".
    for (const QChar c : keyName)
        out += c.isLetterOrNumber() || c == QLatin1Char('-') || c == QLatin1Char('_') ? c : QLatin1Char('-');
    return out + QStringLiteral(".pub");
}

DeleteDialog deleteDialog(const QString &keyName, qsizetype servers, bool heldHere)
{
    DeleteDialog dialog;
    dialog.title = tr("Delete %1?").arg(keyName);
    // heldHere matters only when no server lists the key; otherwise the message is about the
    // servers, and removing from them first is offered.
    if (servers > 0) {
        dialog.offersRemoveFirst = true;
        const QString count = servers == 1 ? tr("1 server") : tr("%1 servers").arg(servers);
        dialog.message = count + tr(" still let it in. Remove it from them first, or they keep doing so.");
    } else {
        dialog.message = tr("It's forgotten on all your devices")
            + (heldHere ? tr(", and its private key is erased from this one") : QString()) + QStringLiteral(".");
    }
    return dialog;
}

} // namespace keytexts
