#pragma once

// A key's details sheet: everything the app knows about one key, looked up again by its
// fingerprint on every reading (a rename, a sync or a deletion shows at once), its ".pub" file for
// sharing, the rename sheet and the delete dialog. Main thread only.

#include "servers/screens/keys/KeyActions.h"
#include "servers/screens/keys/KeyCopyForm.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariantList>

class ExportKeyForm;
class ImportKeyForm;
class KeyCopyForm;
class KeyServersForm;
class RenameKeyForm;
class ServerStore;
class SshKeyLibrary;
class SyncService;

class KeyDetail : public QObject {
    Q_OBJECT
    Q_MOC_INCLUDE("servers/screens/keys/RenameKeyForm.h")
    Q_MOC_INCLUDE("servers/screens/keys/ExportKeyForm.h")
    Q_MOC_INCLUDE("servers/screens/keys/KeyServersForm.h")
    Q_MOC_INCLUDE("servers/screens/keys/KeyCopyForm.h")
    Q_MOC_INCLUDE("servers/screens/keys/ImportKeyForm.h")
    Q_PROPERTY(bool exists READ exists NOTIFY changed)
    Q_PROPERTY(QString name READ name NOTIFY changed)
    Q_PROPERTY(QString fingerprint READ fingerprint CONSTANT)
    Q_PROPERTY(QString typeText READ typeText NOTIFY changed)
    Q_PROPERTY(QString holdersText READ holdersText NOTIFY changed)
    // The abbreviated date the key was added; empty when not known.
    Q_PROPERTY(QString added READ added NOTIFY changed)
    Q_PROPERTY(bool heldHere READ heldHere NOTIFY changed)
    // The not-here section's sentences; empty while the key is held here.
    Q_PROPERTY(QString notHereText READ notHereText NOTIFY changed)
    Q_PROPERTY(QString notHereDetail READ notHereDetail NOTIFY changed)
    // "Copy to This Computer…": signed in, and a device seen lately holds the key's software half.
    Q_PROPERTY(bool canCopy READ canCopy NOTIFY changed)
    // "Import Key…" / "Import…" in the not-here section; "Import…" with its footer for a key no
    // device holds now.
    Q_PROPERTY(bool offersImport READ offersImport NOTIFY changed)
    Q_PROPERTY(bool heldNowhere READ heldNowhere NOTIFY changed)
    // [{name, address}] of the saved servers whose last check lists the key, by name.
    Q_PROPERTY(QVariantList servers READ servers NOTIFY changed)
    Q_PROPERTY(QString publicLine READ publicLine NOTIFY changed)
    Q_PROPERTY(bool canDelete READ canDelete NOTIFY changed)
    Q_PROPERTY(QString deleteTitle READ deleteTitle NOTIFY changed)
    Q_PROPERTY(QString deleteMessage READ deleteMessage NOTIFY changed)
    Q_PROPERTY(bool deleteOffersRemoveFirst READ deleteOffersRemoveFirst NOTIFY changed)
    // The export section: held here and not kept in a device's key store.
    Q_PROPERTY(bool canExport READ canExport NOTIFY changed)
    Q_PROPERTY(RenameKeyForm *renaming READ renaming NOTIFY renamingChanged)
    Q_PROPERTY(ExportKeyForm *exporting READ exporting NOTIFY exportingChanged)
    Q_PROPERTY(KeyServersForm *serverChange READ serverChange NOTIFY serverChangeChanged)
    Q_PROPERTY(KeyCopyForm *copying READ copying NOTIFY copyingChanged)
    Q_PROPERTY(ImportKeyForm *importing READ importing NOTIFY importingChanged)

public:
    KeyDetail(SshKeyLibrary *library, SyncService *sync, ServerStore *store, QString fingerprint, QString thisDeviceLabel,
              QObject *parent = nullptr);

    bool exists() const;
    QString name() const;
    QString fingerprint() const { return m_fingerprint; }
    QString typeText() const;
    QString holdersText() const;
    QString added() const;
    bool heldHere() const;
    QString notHereText() const;
    QString notHereDetail() const;
    QVariantList servers() const;
    QString publicLine() const;
    bool canDelete() const;
    QString deleteTitle() const;
    QString deleteMessage() const;
    bool deleteOffersRemoveFirst() const;
    bool canExport() const;
    bool canCopy() const;
    bool offersImport() const;
    bool heldNowhere() const;
    KeyCopyForm *copying() const;
    ImportKeyForm *importing() const;
    RenameKeyForm *renaming() const;
    ExportKeyForm *exporting() const;
    KeyServersForm *serverChange() const;
    // How the sheets reach servers and the owner check.
    void setActions(KeyActions actions) { m_actions = std::move(actions); }
    // How the copy sheet reaches account sync; none: from `sync` itself.
    void setCopyAccount(std::function<KeyCopyAccount()> account) { m_copyAccount = std::move(account); }

    // The private folder the ".pub" for sharing is written in: the session's runtime folder
    // (only this user can enter it), never a shared temporary one.
    static QString shareFolder();
    // Writes the key's public line and a line feed to "<name>.pub" in the share folder; the file's
    // path, empty when it could not be written.
    Q_INVOKABLE QString writePublicKeyFile() const;
    // "Save .pub…": the public line and a line feed to the chosen path or file URL.
    Q_INVOKABLE bool savePublicKey(const QString &pathOrUrl) const;
    Q_INVOKABLE QString publicKeyFileName() const;

    // "Delete" and "Delete, Leaving It on Servers": forgets the key here and on the devices that
    // do not hold it, contacts no server, and closes the sheet.
    Q_INVOKABLE void deleteNow();
    Q_INVOKABLE void startRenaming();
    Q_INVOKABLE void renamingDismissed();
    Q_INVOKABLE void startExporting();
    Q_INVOKABLE void exportingDismissed();
    // "Install on Servers…", "Remove from Servers…" and "Remove from Servers, Then Delete" (which
    // closes this sheet once the key is deleted).
    Q_INVOKABLE void startInstalling();
    Q_INVOKABLE void startRemoving();
    Q_INVOKABLE void startRemovingThenDeleting();
    Q_INVOKABLE void serverChangeDismissed();
    Q_INVOKABLE void startCopying();
    Q_INVOKABLE void copyingDismissed();
    Q_INVOKABLE void startImporting();
    Q_INVOKABLE void importingDismissed();

Q_SIGNALS:
    void changed();
    void renamingChanged();
    void exportingChanged();
    void serverChangeChanged();
    void copyingChanged();
    void importingChanged();
    void finished();

private:
    QPointer<SshKeyLibrary> m_library;
    QPointer<SyncService> m_sync;
    QPointer<ServerStore> m_store;
    QString m_fingerprint;
    QString m_thisDeviceLabel;
    void startServerChange(bool install, bool deleteAfter);

    KeyActions m_actions;
    QPointer<RenameKeyForm> m_renaming;
    QPointer<ExportKeyForm> m_exporting;
    QPointer<KeyServersForm> m_serverChange;
    std::function<KeyCopyAccount()> m_copyAccount;
    QPointer<KeyCopyForm> m_copying;
    QPointer<ImportKeyForm> m_importing;
};
