/*
 * Answers the page's readings by working them out anew from the key library and the sync service,
 * and relays their signals as one changed(). Old keys leave in two steps: an ask fills
 * m_removingOld, which opens the alert, then a confirm or cancel empties it. The sheets are child
 * objects of the page; every opener calls sheetDismissed() first, so at most one is current.
 */
#include "servers/screens/keys/KeysPage.h"

#include "account/SyncService.h"
#include "core/Clock.h"
#include "core/sync/SyncDevice.h"
#include "servers/ServerStore.h"
#include "servers/SshKeyLibrary.h"
#include "servers/screens/keys/CreateKeyForm.h"
#include "servers/screens/keys/ImportKeyForm.h"
#include "servers/screens/keys/KeyDetail.h"
#include "servers/screens/keys/KeyServersForm.h"
#include "servers/screens/keys/KeyTexts.h"

namespace {
// Stands in for the device list while there is no sync service; being at namespace scope, it
// outlives the reference that card() binds to it.
const QList<SyncDevice> noPageDevices;
} // namespace

KeysPage::KeysPage(SshKeyLibrary *library, SyncService *sync, ServerStore *store, QString thisDeviceLabel, QString deviceName,
                   QObject *parent)
    : QObject(parent),
      m_library(library),
      m_sync(sync),
      m_store(store),
      m_thisDeviceLabel(std::move(thisDeviceLabel)),
      m_deviceName(std::move(deviceName))
{
    // The braced list needs signals of one member-pointer type; a signal with other parameters
    // needs a connect of its own. One changed() is enough for them all, since nothing on the page
    // is cached.
    for (const auto signal : {&SshKeyLibrary::keysChanged, &SshKeyLibrary::heldChanged, &SshKeyLibrary::accessChanged,
                              &SshKeyLibrary::problemChanged})
        connect(library, signal, this, &KeysPage::changed);
    if (sync)
        connect(sync, &SyncService::devicesChanged, this, &KeysPage::changed);
}

CreateKeyForm *KeysPage::creating() const
{
    return m_creating;
}

ImportKeyForm *KeysPage::importing() const
{
    return m_importing;
}

KeyDetail *KeysPage::shown() const
{
    return m_shown;
}

KeyServersForm *KeysPage::unserving() const
{
    return m_unserving;
}

QVariantMap KeysPage::card(const ManagedKey &key, bool old) const
{
    // A page without an account still draws its cards: no devices, and nothing known of when they
    // were seen.
    const QList<SyncDevice> &devices = m_sync ? m_sync->devices() : noPageDevices;
    const auto seen = m_sync ? m_sync->devicesSeen() : std::nullopt;
    const bool held = m_library->held().contains(key.fingerprint);
    const auto chip = keytexts::chip(key, held);
    return {
        {QStringLiteral("fingerprint"), key.fingerprint},
        {QStringLiteral("name"), key.name},
        {QStringLiteral("symbol"), key.enclave ? QStringLiteral("lock.shield") : QStringLiteral("key")},
        {QStringLiteral("held"), held},
        {QStringLiteral("chip"), keytexts::chipText(chip)},
        {QStringLiteral("chipTinted"), chip == keytexts::Chip::thisDevice},
        {QStringLiteral("typeLine"),
         m_library->holderSummary(key, devices) + QStringLiteral(" \u00B7 ") + keytexts::shortFingerprint(key.fingerprint)},
        {QStringLiteral("holderLine"),
         keytexts::holderLine(m_library->holders(key, devices, seen, keytexts::midSentence(m_thisDeviceLabel)))},
        {QStringLiteral("serverLine"), keytexts::serverCount(m_library->serversWithKey(key.fingerprint).size())},
        {QStringLiteral("old"), old},
        {QStringLiteral("onServers"), !m_library->serversWithKey(key.fingerprint).isEmpty()},
    };
}

// Shared by the cards, the old cards, the unused count and both removal requests, so that all of
// them split the keys by the same rule at the current time.
static keytexts::KeyLists listsOf(const SshKeyLibrary &library, const SyncService *sync)
{
    return keytexts::keyLists(library, sync ? sync->devices() : noPageDevices, sync ? sync->devicesSeen() : std::nullopt,
                              Clock::current().now());
}

QVariantList KeysPage::cards() const
{
    QVariantList out;
    // The loop binds to a member of the temporary KeyLists, which keeps the whole temporary alive
    // until the loop ends.
    if (m_library)
        for (const auto &key : listsOf(*m_library, m_sync).current)
            out.append(card(key, false));
    return out;
}

QVariantList KeysPage::oldCards() const
{
    QVariantList out;
    if (m_library)
        for (const auto &key : listsOf(*m_library, m_sync).old)
            out.append(card(key, true));
    return out;
}

QString KeysPage::removeUnusedTitle() const
{
    if (!m_library)
        return {};
    // With two unused keys this reads "Remove 2 Unused"; with zero it is empty rather than "Remove
    // 0 Unused".
    const auto unused = listsOf(*m_library, m_sync).unusedOld.size();
    return unused == 0 ? QString() : tr("Remove %1 Unused").arg(unused);
}

QString KeysPage::problem() const
{
    return m_library ? m_library->problem().value_or(QString()) : QString();
}

QString KeysPage::removalTitle() const
{
    return m_removingOld.isEmpty() ? QString() : keytexts::oldKeysRemovalTitle(m_removingOld);
}

void KeysPage::askToRemoveUnused()
{
    if (!m_library)
        return;
    // A snapshot: confirmRemoval() removes exactly these keys, even if the split changes while the
    // alert is open. When no key is unused the list stays empty and no alert shows.
    m_removingOld = listsOf(*m_library, m_sync).unusedOld;
    Q_EMIT changed();
}

void KeysPage::askToRemoveOld(const QString &fingerprint)
{
    if (!m_library)
        return;
    // Only keys that count as old right now are searched, so a fingerprint from a stale card
    // removes nothing.
    for (const auto &key : listsOf(*m_library, m_sync).old) {
        if (key.fingerprint != fingerprint)
            continue;
        // A key that some server still lists goes to the servers sheet instead of the alert.
        if (m_library->serversWithKey(key.fingerprint).isEmpty()) {
            m_removingOld = {key};
        } else {
            sheetDismissed();
            m_unserving = new KeyServersForm(m_library, m_store, m_actions, key, KeyServersForm::Mode::remove, false, {}, this);
            Q_EMIT sheetChanged();
        }
    }
    Q_EMIT changed();
}

void KeysPage::confirmRemoval()
{
    // The list is emptied before the first removal, so that any library signal relayed during the
    // loop already finds confirmingRemoval() false.
    const auto keys = std::exchange(m_removingOld, {});
    if (m_library)
        for (const auto &key : keys)
            m_library->remove(key);
    Q_EMIT changed();
}

void KeysPage::cancelRemoval()
{
    // A cancel that arrives after a confirm, or twice, finds the list empty and emits nothing.
    if (m_removingOld.isEmpty())
        return;
    m_removingOld.clear();
    Q_EMIT changed();
}

QString KeysPage::publicLine(const QString &fingerprint) const
{
    const auto key = m_library ? m_library->key(fingerprint) : std::nullopt;
    return key ? key->publicLine : QString();
}

void KeysPage::startCreating()
{
    sheetDismissed();
    m_creating = new CreateKeyForm(m_library, m_deviceName, this);
    // The form's own finish and the view's dismissal end in the same slot.
    connect(m_creating, &CreateKeyForm::finished, this, &KeysPage::sheetDismissed);
    Q_EMIT sheetChanged();
}

void KeysPage::startImporting()
{
    sheetDismissed();
    m_importing = new ImportKeyForm(m_library, this);
    connect(m_importing, &ImportKeyForm::finished, this, &KeysPage::sheetDismissed);
    Q_EMIT sheetChanged();
}

void KeysPage::showDetails(const QString &fingerprint)
{
    sheetDismissed();
    m_shown = new KeyDetail(m_library, m_sync, m_store, fingerprint, m_thisDeviceLabel, this);
    // The actions are set before sheetChanged() lets the view read the sheet.
    m_shown->setActions(m_actions);
    connect(m_shown, &KeyDetail::finished, this, &KeysPage::sheetDismissed);
    Q_EMIT sheetChanged();
}

void KeysPage::sheetDismissed()
{
    // Closing can be reported more than once, by the form and by the view; later calls stop here.
    if (!m_creating && !m_importing && !m_shown && !m_unserving)
        return;
    // This slot can run inside a sheet's own finished() signal, so deletion waits for the event
    // loop instead of destroying the sender in mid-emit.
    for (QObject *sheet : {static_cast<QObject *>(m_creating), static_cast<QObject *>(m_importing),
                           static_cast<QObject *>(m_shown), static_cast<QObject *>(m_unserving)})
        if (sheet)
            sheet->deleteLater();
    // A QPointer turns null only when its object is destroyed, which is still to come; clearing
    // here makes the readers of sheetChanged() see no sheet at once.
    m_creating = nullptr;
    m_importing = nullptr;
    m_shown = nullptr;
    m_unserving = nullptr;
    Q_EMIT sheetChanged();
}
