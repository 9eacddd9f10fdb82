#pragma once

// The sheet that puts one key on chosen servers or takes it off them: the candidate servers (by
// the last checks, sorted by name), the ticks, each server's outcome, the lock-out refusal with
// its forced retry, and, when asked, the key's deletion once no server lists it. Runs go on when
// the sheet closes. Main thread.

#include "servers/ManagedKey.h"
#include "servers/screens/keys/KeyActions.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QUuid>
#include <QVariantList>

#include <QCoro/QCoroTask>

#include <functional>

class ServerStore;
class SshKeyLibrary;
struct Server;

class KeyServersForm : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString title READ title CONSTANT)
    Q_PROPERTY(QString confirmTitle READ confirmTitle CONSTANT)
    Q_PROPERTY(QString cancelTitle READ cancelTitle NOTIFY changed)
    // [{id, name, address, chosen, outcome: "" | "done" | "failed" | "lockout", text}]
    Q_PROPERTY(QVariantList rows READ rows NOTIFY changed)
    Q_PROPERTY(QString emptyText READ emptyText NOTIFY changed)
    Q_PROPERTY(QString footer READ footer CONSTANT)
    Q_PROPERTY(bool canRun READ canRun NOTIFY changed)
    Q_PROPERTY(bool working READ working NOTIFY changed)

public:
    enum class Mode { install, remove };
    struct Outcome {
        enum class Kind { done, failed, lockout };
        Kind kind = Kind::done;
        QString text;
        bool operator==(const Outcome &) const = default;
    };

    // `onDeleted` runs once the key was deleted after its last removal (only with `deleteAfter`),
    // also when the sheet has closed by then.
    KeyServersForm(SshKeyLibrary *library, ServerStore *store, KeyActions actions, ManagedKey key, Mode mode,
                   bool deleteAfter = false, std::function<void()> onDeleted = {}, QObject *parent = nullptr);

    QString title() const;
    QString confirmTitle() const;
    QString cancelTitle() const;
    // Install: the saved servers whose last check does not list the key; remove: those that do.
    QList<Server> candidates() const;
    QVariantList rows() const;
    QString emptyText() const;
    QString footer() const;
    bool canRun() const { return !m_chosen.isEmpty() && !m_working; }
    bool working() const { return m_working; }
    const QSet<QUuid> &chosen() const { return m_chosen; }
    const QHash<QUuid, Outcome> &results() const { return m_results; }

    Q_INVOKABLE void setChosen(const QString &serverID, bool on);
    // The confirming button: every ticked server in turn (by id), each waited for.
    QCoro::Task<void> runNow();
    Q_INVOKABLE void run();
    // "Remove Anyway" on a refused server: the removal with force.
    QCoro::Task<void> removeAnywayNow(QUuid serverID);
    Q_INVOKABLE void removeAnyway(const QString &serverID);

Q_SIGNALS:
    void changed();
    // The key was deleted: the sheet closes.
    void finished();

private:
    // What a run needs, copied so that it outlives the sheet.
    struct Work {
        QPointer<KeyServersForm> form;
        QPointer<SshKeyLibrary> library;
        QPointer<ServerStore> store;
        KeyActions actions;
        ManagedKey key;
        bool deleteAfter = false;
        std::function<void()> onDeleted;
    };
    Work work();
    static void record(const Work &work, const QUuid &serverID, Outcome outcome);
    static QCoro::Task<void> removeFrom(Work work, Server server, bool force);
    static void deletionCheck(const Work &work);

    QPointer<SshKeyLibrary> m_library;
    QPointer<ServerStore> m_store;
    KeyActions m_actions;
    ManagedKey m_key;
    Mode m_mode;
    bool m_deleteAfter;
    std::function<void()> m_onDeleted;
    QSet<QUuid> m_chosen;
    QHash<QUuid, Outcome> m_results;
    bool m_working = false;
};
