/*
 * Presents one key, known only by its fingerprint, and opens the sheets that act on it. The
 * getters look the key up in the library at each read, so signals from the library, the sync
 * service and the store are just passed on as changed, and a removed key has an empty name and
 * public line. Each start method first dismisses an open form of its kind and then creates a new
 * one as a child of this object. The matching dismissed method clears the pointer, tells the view
 * and lets the event loop delete the form.
 */
#include "servers/screens/keys/KeyDetail.h"

#include "account/SyncService.h"
#include "core/Clock.h"
#include "core/LocaleText.h"
#include "core/sync/SyncDevice.h"
#include "servers/ServerStore.h"
#include "servers/SshKeyLibrary.h"
#include "servers/screens/keys/KeyTexts.h"
#include "servers/screens/keys/ExportKeyForm.h"
#include "servers/screens/keys/ImportKeyForm.h"
#include "servers/screens/keys/KeyServersForm.h"
#include "servers/screens/keys/RenameKeyForm.h"

#include <QDir>
#include <QLocale>
#include <QSaveFile>
#include <QStandardPaths>
#include <QUrl>

#include <algorithm>

namespace {
const QList<SyncDevice> noDetailDevices;

bool writeLine(const QString &path, const QString &line)
{
    // QSaveFile writes to a temporary file and puts it in place at commit(), so a failed write
    // leaves an earlier file at that path as it was. commit() also returns false when a write
    // failed, so the result of write() needs no test of its own.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    file.write((line + QLatin1Char('\n')).toUtf8());
    return file.commit();
}
} // namespace

KeyDetail::KeyDetail(SshKeyLibrary *library, SyncService *sync, ServerStore *store, QString fingerprint, QString thisDeviceLabel,
                     QObject *parent)
    : QObject(parent),
      m_library(library),
      m_sync(sync),
      m_store(store),
      m_fingerprint(std::move(fingerprint)),
      m_thisDeviceLabel(std::move(thisDeviceLabel))
{
    for (const auto signal : {&SshKeyLibrary::keysChanged, &SshKeyLibrary::heldChanged, &SshKeyLibrary::accessChanged})
        connect(library, signal, this, &KeyDetail::changed);
    // stateChanged matters as well as devicesChanged, because canCopy() depends on being signed
    // in.
    if (sync) {
        connect(sync, &SyncService::devicesChanged, this, &KeyDetail::changed);
        connect(sync, &SyncService::stateChanged, this, &KeyDetail::changed);
    }
    if (store)
        connect(store, &ServerStore::serversChanged, this, &KeyDetail::changed);
}

bool KeyDetail::exists() const
{
    return m_library && m_library->key(m_fingerprint).has_value();
}

QString KeyDetail::name() const
{
    const auto key = m_library ? m_library->key(m_fingerprint) : std::nullopt;
    return key ? key->name : QString();
}

QString KeyDetail::typeText() const
{
    const auto key = m_library ? m_library->key(m_fingerprint) : std::nullopt;
    // A key that was found proves m_library is not null, so the library is used here without
    // another test. The other getters rely on the same thing.
    return key ? m_library->holderSummary(*key, m_sync ? m_sync->devices() : noDetailDevices) : QString();
}

QString KeyDetail::holdersText() const
{
    const auto key = m_library ? m_library->key(m_fingerprint) : std::nullopt;
    if (!key)
        return {};
    const QStringList holders = m_library->holders(*key, m_sync ? m_sync->devices() : noDetailDevices,
                                                   m_sync ? m_sync->devicesSeen() : std::nullopt, m_thisDeviceLabel);
    return holders.isEmpty() ? tr("None of your devices") : holders.join(QStringLiteral(", "));
}

QString KeyDetail::added() const
{
    const auto key = m_library ? m_library->key(m_fingerprint) : std::nullopt;
    // A createdAt of distantPast() is shown as no date at all.
    if (!key || key->createdAt == distantPast())
        return {};
    // Turned to local time before the day is taken: a key made at 23:30 UTC shows the next day's
    // date on a computer two hours ahead of UTC.
    return QLocale().toString(key->createdAt.toQDateTime().toLocalTime().date(), QLocale::ShortFormat);
}

bool KeyDetail::heldHere() const
{
    return m_library && m_library->held().contains(m_fingerprint);
}

QString KeyDetail::notHereText() const
{
    const auto key = m_library ? m_library->key(m_fingerprint) : std::nullopt;
    if (!key || heldHere())
        return {};
    const QStringList holders = m_library->holders(*key, m_sync ? m_sync->devices() : noDetailDevices,
                                                   m_sync ? m_sync->devicesSeen() : std::nullopt, m_thisDeviceLabel);
    // A key with enclave set never gets this sentence. With no holder known it goes on to the next
    // one and is said to be on "another device".
    if (holders.isEmpty() && !key->enclave)
        return tr("Not on any of your devices now.");
    return tr("Its private key is on %1, so this device can't log in with it.")
        .arg(holders.isEmpty() ? tr("another device") : holders.join(QStringLiteral(", ")));
}

QString KeyDetail::notHereDetail() const
{
    const auto key = m_library ? m_library->key(m_fingerprint) : std::nullopt;
    if (!key || heldHere())
        return {};
    const auto &devices = m_sync ? m_sync->devices() : noDetailDevices;
    const auto seen = m_sync ? m_sync->devicesSeen() : std::nullopt;
    const auto device = m_library->deviceKey();
    const QString deviceKeyName = device ? device->name : tr("this device's key");
    const QStringList holders = m_library->holders(*key, devices, seen, m_thisDeviceLabel);
    // Tested before the holders, because such a key can't be copied even when the device that has
    // it is known, so the advice to copy it must not appear.
    if (key->enclave)
        return tr("It's in that device's own key store, so it can't be copied. To use these servers from here, install "
                  "this device's own key on them (%1 \u2192 Install on Servers).")
            .arg(deviceKeyName);
    if (!holders.isEmpty())
        return tr("Copy it here, with both devices agreeing, or install this device's own key on its servers (%1 "
                  "\u2192 Install on Servers).")
            .arg(deviceKeyName);
    QStringList stale;
    // Reached only when no current holder is left. The second list of keyHolders has the devices
    // that hold the key but were not seen recently, so the text can still say where it was.
    for (const auto &holder : keyHolders(key->privateOn, m_library->thisDeviceID(), devices, seen, Clock::current().now()).second)
        stale.append(holder.name);
    return stale.isEmpty() ? QString() : tr("It was on %1.").arg(QLocale().createSeparatedList(stale));
}

QVariantList KeyDetail::servers() const
{
    if (!m_library || !m_store)
        return {};
    // The list is built from the store's servers, so an id without a saved server drops out. The
    // delete texts count these rows, so they speak of saved servers only.
    const auto ids = m_library->serversWithKey(m_fingerprint);
    QList<Server> listed;
    for (const auto &server : m_store->servers())
        if (ids.contains(server.id))
            listed.append(server);
    // Servers with equal names stay in the store's order.
    std::stable_sort(listed.begin(), listed.end(),
                     [](const Server &a, const Server &b) { return LocaleText::standardCompare(a.name, b.name) < 0; });
    QVariantList out;
    for (const auto &server : listed)
        out.append(QVariantMap{{QStringLiteral("name"), server.name}, {QStringLiteral("address"), server.address()}});
    return out;
}

QString KeyDetail::publicLine() const
{
    const auto key = m_library ? m_library->key(m_fingerprint) : std::nullopt;
    return key ? key->publicLine : QString();
}

bool KeyDetail::canDelete() const
{
    const auto key = m_library ? m_library->key(m_fingerprint) : std::nullopt;
    // This device's own key can't be deleted while its private half is here. Another device's key
    // is also of kind device but is not held here, so its entry can be deleted.
    return key && !(key->kind == ManagedKey::Kind::device && heldHere());
}

QString KeyDetail::deleteTitle() const
{
    // Title, message and the offer to remove the key first all come from deleteDialog with the
    // same three inputs, so they agree with each other as long as these calls stay alike.
    return keytexts::deleteDialog(name(), servers().size(), heldHere()).title;
}

QString KeyDetail::deleteMessage() const
{
    return keytexts::deleteDialog(name(), servers().size(), heldHere()).message;
}

bool KeyDetail::deleteOffersRemoveFirst() const
{
    return keytexts::deleteDialog(name(), servers().size(), heldHere()).offersRemoveFirst;
}

QString KeyDetail::shareFolder()
{
    const QString runtime = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    // Some systems give no runtime folder. The empty result is passed on, and writePublicKeyFile()
    // then returns an empty path instead of writing elsewhere.
    if (runtime.isEmpty())
        return {};
    const QString folder = QDir(runtime).filePath(QStringLiteral("Vantle/keys"));
    if (!QDir().mkpath(folder))
        return {};
    // Set on every call, so a folder that existed before with wider permissions is narrowed to its
    // owner too.
    QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    return folder;
}

QString KeyDetail::publicKeyFileName() const
{
    return keytexts::publicKeyFileName(name());
}

QString KeyDetail::writePublicKeyFile() const
{
    const QString line = publicLine();
    const QString folder = shareFolder();
    if (line.isEmpty() || folder.isEmpty())
        return {};
    const QString path = QDir(folder).filePath(publicKeyFileName());
    return writeLine(path, line) ? path : QString();
}

bool KeyDetail::savePublicKey(const QString &pathOrUrl) const
{
    const QUrl url(pathOrUrl);
    const QString line = publicLine();
    return !line.isEmpty() && writeLine(url.isLocalFile() ? url.toLocalFile() : pathOrUrl, line);
}

void KeyDetail::deleteNow()
{
    const auto key = m_library ? m_library->key(m_fingerprint) : std::nullopt;
    if (key)
        m_library->remove(*key);
    // Sent even if the key was already gone, so the view closes either way.
    Q_EMIT finished();
}

RenameKeyForm *KeyDetail::renaming() const
{
    return m_renaming;
}

void KeyDetail::startRenaming()
{
    const auto key = m_library ? m_library->key(m_fingerprint) : std::nullopt;
    if (!key)
        return;
    // Replaces a form that is still open, so its late signals can't be taken for those of the new
    // one.
    renamingDismissed();
    m_renaming = new RenameKeyForm(m_library, m_store, m_actions, *key, this);
    connect(m_renaming, &RenameKeyForm::finished, this, &KeyDetail::renamingDismissed);
    Q_EMIT renamingChanged();
}

void KeyDetail::renamingDismissed()
{
    if (!m_renaming)
        return;
    // This slot runs on the form's own finished signal, so the form must outlive the call.
    // m_renaming is cleared before the signal so that renaming() already gives null when the view
    // reads it.
    m_renaming->deleteLater();
    m_renaming = nullptr;
    Q_EMIT renamingChanged();
}

bool KeyDetail::canExport() const
{
    const auto key = m_library ? m_library->key(m_fingerprint) : std::nullopt;
    // Exporting needs the private half on this device and a key whose enclave flag is not set.
    return key && heldHere() && !key->enclave;
}

ExportKeyForm *KeyDetail::exporting() const
{
    return m_exporting;
}

void KeyDetail::startExporting()
{
    const auto key = m_library ? m_library->key(m_fingerprint) : std::nullopt;
    if (!key || !canExport())
        return;
    exportingDismissed();
    m_exporting = new ExportKeyForm(*key, m_actions, this);
    // Announced before unlock() so that the view has the form in place when the owner is asked.
    Q_EMIT exportingChanged();
    // The owner is asked as the sheet opens.
    m_exporting->unlock();
}

void KeyDetail::exportingDismissed()
{
    if (!m_exporting)
        return;
    m_exporting->deleteLater();
    m_exporting = nullptr;
    Q_EMIT exportingChanged();
}

KeyServersForm *KeyDetail::serverChange() const
{
    return m_serverChange;
}

void KeyDetail::startServerChange(bool install, bool deleteAfter)
{
    const auto key = m_library ? m_library->key(m_fingerprint) : std::nullopt;
    if (!key)
        return;
    serverChangeDismissed();
    std::function<void()> onDeleted;
    // When the key is to be deleted after its removal from the servers, this view has nothing left
    // to show and closes as well. The callback holds a QPointer because it is kept outside this
    // object. In the other cases it stays empty.
    if (deleteAfter)
        onDeleted = [self = QPointer<KeyDetail>(this)] {
            if (self)
                Q_EMIT self->finished();
        };
    m_serverChange = new KeyServersForm(m_library, m_store, m_actions, *key,
                                        install ? KeyServersForm::Mode::install : KeyServersForm::Mode::remove, deleteAfter,
                                        std::move(onDeleted), this);
    connect(m_serverChange, &KeyServersForm::finished, this, &KeyDetail::serverChangeDismissed);
    Q_EMIT serverChangeChanged();
}

void KeyDetail::startInstalling()
{
    startServerChange(true, false);
}

void KeyDetail::startRemoving()
{
    startServerChange(false, false);
}

void KeyDetail::startRemovingThenDeleting()
{
    startServerChange(false, true);
}

void KeyDetail::serverChangeDismissed()
{
    if (!m_serverChange)
        return;
    m_serverChange->deleteLater();
    m_serverChange = nullptr;
    Q_EMIT serverChangeChanged();
}

bool KeyDetail::heldNowhere() const
{
    const auto key = m_library ? m_library->key(m_fingerprint) : std::nullopt;
    // Keys that are here or have enclave set are never counted as held nowhere; the rest of the
    // test matches the one behind "Not on any of your devices now."
    if (!key || heldHere() || key->enclave)
        return false;
    return m_library
        ->holders(*key, m_sync ? m_sync->devices() : noDetailDevices, m_sync ? m_sync->devicesSeen() : std::nullopt,
                  m_thisDeviceLabel)
        .isEmpty();
}

bool KeyDetail::offersImport() const
{
    const auto key = m_library ? m_library->key(m_fingerprint) : std::nullopt;
    // The counterpart of canExport(): for a listed key without the enclave flag, exactly one of
    // the two is true, depending on whether it is held here.
    return key && !heldHere() && !key->enclave;
}

bool KeyDetail::canCopy() const
{
    // heldNowhere() is also false for a key that is no longer listed, so offersImport() has to
    // rule that out first. With no device to ask, only the import of a key file remains.
    return offersImport() && !heldNowhere() && m_sync && m_sync->isSignedIn();
}

KeyCopyForm *KeyDetail::copying() const
{
    return m_copying;
}

void KeyDetail::startCopying()
{
    const auto key = m_library ? m_library->key(m_fingerprint) : std::nullopt;
    if (!key || !canCopy())
        return;
    copyingDismissed();
    // canCopy() above has made sure that m_sync is set, so it can be dereferenced here.
    KeyCopyAccount account = m_copyAccount ? m_copyAccount() : KeyCopyAccount::of(*m_sync);
    // No onCopied callback is given, as changed is already tied to the library's signals.
    m_copying = new KeyCopyForm(m_library, m_sync, std::move(account), *key, {}, this);
    connect(m_copying, &KeyCopyForm::finished, this, &KeyDetail::copyingDismissed);
    Q_EMIT copyingChanged();
    // Started last, so that finished is connected and the view has the form before the copy can
    // report anything.
    m_copying->start();
}

void KeyDetail::copyingDismissed()
{
    if (!m_copying)
        return;
    // The form's destructor cancels a copy that is still running. It must not run at once, because
    // finished can be emitted from inside that very coroutine.
    m_copying->deleteLater();
    m_copying = nullptr;
    Q_EMIT copyingChanged();
}

ImportKeyForm *KeyDetail::importing() const
{
    return m_importing;
}

void KeyDetail::startImporting()
{
    // An open import form, with whatever was entered in it, is dropped for a fresh one.
    importingDismissed();
    m_importing = new ImportKeyForm(m_library, this);
    connect(m_importing, &ImportKeyForm::finished, this, &KeyDetail::importingDismissed);
    Q_EMIT importingChanged();
}

void KeyDetail::importingDismissed()
{
    if (!m_importing)
        return;
    m_importing->deleteLater();
    // Cleared before the signal, since the form itself lives on until the event loop deletes it
    // and importing() would still return it.
    m_importing = nullptr;
    Q_EMIT importingChanged();
}
