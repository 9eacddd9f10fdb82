#pragma once

// The rules behind the SSH Keys pages: how a key's card reads, which keys are old device keys,
// and the texts and file names the key sheets and dialogs work out. Pure functions, main thread.

#include "core/Date.h"
#include "servers/ManagedKey.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

class SshKeyLibrary;
struct SyncDevice;

namespace keytexts {

// "SHA256:" + the first 6 and the last 4 characters of the digest; a digest under 13 characters
// is shown as stored.
QString shortFingerprint(const QString &fingerprint);
// "on 0 servers", "on 1 server", "on 2 servers".
QString serverCount(qsizetype count);
// This device's label as it reads inside a sentence: "This computer" becomes "this computer".
QString midSentence(const QString &label);
// "Private key on this computer, Studio", or "… none of your devices".
QString holderLine(const QStringList &holders);

enum class Chip { none, thisDevice, notHere };
// "This device" for this device's own key, "Not on this device" for a key not held here.
Chip chip(const ManagedKey &key, bool here);
QString chipText(Chip chip);

// The key list split for the SSH Keys page, each list in the library's order.
struct KeyLists {
    QList<ManagedKey> current;
    QList<ManagedKey> old;       // made in a device's hardware that no longer holds it anywhere
    QList<ManagedKey> unusedOld; // old, and on no server's last check
};
KeyLists keyLists(const SshKeyLibrary &library, const QList<SyncDevice> &devices, const std::optional<DevicesSeen> &seen,
                  Date now);
// The title of the alert that removes old device keys.
QString oldKeysRemovalTitle(const QList<ManagedKey> &keys);

// The name a new key is given: as typed, or this device's name + " key" when nothing was typed.
QString newKeyName(const QString &typed, const QString &deviceName);
// An import failure as the sheet shows it: first character upper-cased.
QString importProblem(const QString &wording);
bool mentionsPassphrase(const QString &wording);

// The rename sheet's footer for the servers that list the key; empty for none.
QString renameFooter(qsizetype servers);

// "id_" + the lower-cased name, every character other than a letter or number as "_".
QString exportFileName(const QString &keyName);
// The name with letters, numbers, "-" and "_" kept, all else as "-", then ".pub".
QString publicKeyFileName(const QString &keyName);

// The delete dialog of a key.
struct DeleteDialog {
    QString title;
    QString message;
    bool offersRemoveFirst = false; // "Remove from Servers, Then Delete" and "Delete, Leaving It on Servers"
};
DeleteDialog deleteDialog(const QString &keyName, qsizetype servers, bool heldHere);

} // namespace keytexts
