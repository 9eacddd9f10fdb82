#pragma once

// The "Access" section of a server's page: the lines of the authorized keys of the login the app
// uses there, each told apart as one of the user's keys, this device's key or a key the user does
// not manage, and the actions on them (add a key, use a key's name on the server, rename, copy,
// remove with a second confirmation when the removal could lock the login out). Every read and
// change goes through the server's connection and its SSH session. Main thread only.

#include "core/TaskHandle.h"
#include "core/ssh/SshTypes.h"
#include "servers/ManagedKey.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QUuid>
#include <QVariantList>

#include <QCoro/QCoroTask>

#include <optional>

class AddKeyToServerModel;
class AppModel;
struct Server;

// One line as its row shows it.
struct AuthorizedKeyRow {
    AuthorizedKey entry;
    std::optional<ManagedKey> key;       // the user's key with the line's fingerprint
    bool isThisDevice = false;           // the line holds this device's own key
    QString title;                       // the key's name, or "Unknown key"
    QString details;                     // type, short fingerprint and (for unknown keys) the comment
    std::optional<QString> restricted;   // "Restricted: " + options
    std::optional<QString> useNameTitle; // "Use the Name “…” Here", when offered
    bool canRename = false;              // "Rename on Server…" is offered

    bool operator==(const AuthorizedKeyRow &) const = default;
};

class ServerAccessModel : public QObject {
    Q_OBJECT
    Q_PROPERTY(QObject *app READ appObject WRITE setAppObject NOTIFY serverChanged)
    Q_PROPERTY(QString serverId READ serverIdText WRITE setServerIdText NOTIFY serverChanged)
    Q_PROPERTY(QVariantList rows READ rowValues NOTIFY rowsChanged)
    Q_PROPERTY(bool hasEntries READ hasEntries NOTIFY rowsChanged)
    Q_PROPERTY(bool loading READ loading NOTIFY loadingChanged)
    Q_PROPERTY(QString problem READ problemText NOTIFY problemChanged)
    Q_PROPERTY(QString footer READ footer NOTIFY serverChanged)
    Q_PROPERTY(bool adding READ adding WRITE setAdding NOTIFY addingChanged)
    Q_PROPERTY(AddKeyToServerModel *addSheet READ addSheet NOTIFY addingChanged)
    Q_PROPERTY(bool removing READ removing NOTIFY removingChanged)
    Q_PROPERTY(QString removalTitle READ removalTitle NOTIFY removingChanged)
    Q_PROPERTY(QString removalMessage READ removalMessage NOTIFY removingChanged)
    Q_PROPERTY(bool lockout READ lockout NOTIFY lockoutChanged)
    Q_PROPERTY(QString lockoutMessage READ lockoutMessage NOTIFY lockoutChanged)
    Q_PROPERTY(bool renaming READ renaming NOTIFY renamingChanged)
    Q_PROPERTY(QString renameTitle READ renameTitle NOTIFY serverChanged)
    Q_PROPERTY(QString newName READ newName WRITE setNewName NOTIFY newNameChanged)

public:
    ServerAccessModel(AppModel &app, QUuid serverID, QObject *parent = nullptr);
    // For QML: `app` and `serverId` are set before the section shows.
    explicit ServerAccessModel(QObject *parent = nullptr);
    ~ServerAccessModel() override;

    // Shows the server's access through `app`; the lines are read again for a new server.
    void bind(AppModel *app, QUuid serverID);
    QObject *appObject() const;
    void setAppObject(QObject *app);
    QString serverIdText() const;
    void setServerIdText(const QString &id);

    // The server's record from the store; none once it is gone.
    std::optional<Server> server() const;

    // The lines last read; none until a read succeeded.
    const std::optional<QList<AuthorizedKey>> &entries() const { return m_entries; }
    QList<AuthorizedKeyRow> rows() const;
    AuthorizedKeyRow rowFor(const AuthorizedKey &entry) const;
    QVariantList rowValues() const;
    bool hasEntries() const { return m_entries.has_value(); }
    bool loading() const { return m_loading; }
    const std::optional<QString> &problem() const { return m_problem; }
    QString problemText() const { return m_problem.value_or(QString()); }
    // "The keys in <place> on <name>. Yours show by name."
    QString footer() const;
    // The name a line's key goes by in the removal message.
    QString keyLabel(const AuthorizedKey &entry) const;

    bool adding() const { return m_adding; }
    void setAdding(bool value);
    AddKeyToServerModel *addSheet() const { return m_addSheet; }
    const std::optional<AuthorizedKey> &removingEntry() const { return m_removing; }
    bool removing() const { return m_removing.has_value(); }
    QString removalTitle() const;
    QString removalMessage() const;
    const std::optional<AuthorizedKey> &lockoutEntry() const { return m_lockout; }
    bool lockout() const { return m_lockout.has_value(); }
    QString lockoutMessage() const { return m_lockoutMessage; }
    bool renaming() const { return m_renaming.has_value(); }
    QString renameTitle() const;
    QString newName() const { return m_newName; }
    void setNewName(const QString &value);

    // Reads the lines: a success replaces them and clears the problem; a failure keeps the last
    // good list and shows the problem.
    QCoro::Task<void> load();
    // Removes a line. A lockout refusal opens the second confirmation with the core layer's
    // sentence and changes nothing else; any other failure is the problem.
    QCoro::Task<void> remove(AuthorizedKey entry, bool anyway);
    // Gives the line's key another name on the server (as its comment), then reads again.
    QCoro::Task<void> rename(AuthorizedKey entry, QString name);

    // The view's actions; a row is named by its position in `rows`.
    Q_INVOKABLE void start();
    Q_INVOKABLE void checkAgain();
    Q_INVOKABLE void useName(int row);
    Q_INVOKABLE void beginRename(int row);
    Q_INVOKABLE void confirmRename();
    Q_INVOKABLE void endRename();
    // The line to copy.
    Q_INVOKABLE QString lineOf(int row) const;
    Q_INVOKABLE void beginRemove(int row);
    Q_INVOKABLE void confirmRemove();
    Q_INVOKABLE void endRemove();
    Q_INVOKABLE void removeAnyway();
    Q_INVOKABLE void endLockout();

Q_SIGNALS:
    void rowsChanged();
    void loadingChanged();
    void problemChanged();
    void serverChanged();
    void addingChanged();
    void removingChanged();
    void lockoutChanged();
    void renamingChanged();
    void newNameChanged();

private:
    std::optional<AuthorizedKey> entryAt(int row) const;
    void setLoading(bool value);
    void setProblem(std::optional<QString> value);
    void setEntries(std::optional<QList<AuthorizedKey>> value);
    void setRemoving(std::optional<AuthorizedKey> value);
    void setLockout(std::optional<AuthorizedKey> value);
    void setRenaming(std::optional<AuthorizedKey> value);
    QString describe(const std::exception &error) const;
    void run(const char *what, std::function<QCoro::Task<void>()> work);

    QPointer<AppModel> m_app;
    QUuid m_serverID;
    std::optional<QList<AuthorizedKey>> m_entries;
    bool m_loading = false;
    std::optional<QString> m_problem;
    bool m_adding = false;
    bool m_shown = false; // start() was called: a change of app or server reads the lines again
    AddKeyToServerModel *m_addSheet = nullptr;
    std::optional<AuthorizedKey> m_removing;
    std::optional<AuthorizedKey> m_lockout;
    QString m_lockoutMessage;
    std::optional<AuthorizedKey> m_renaming;
    QString m_newName;
    // Reads are keyed by the server: one runs at a time from the appearance.
    KeyedTask m_appearance;
};
