#pragma once

// The owner and group of one server file or folder, as the file's information sheet edits them:
// the server's users and groups by name, how many items a change for everything inside touches,
// the question before such a change, whether the change needs sudo at all, and the change itself
// (a plain group change when the login may make it, else sudo with the pane's administrator
// password or a request for one). Main thread only.

#include "core/ssh/SshTypes.h"
#include "files/AdminTypes.h"
#include "files/FileItem.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QUuid>

#include <QCoro/QCoroTask>

#include <functional>
#include <optional>

class FilesApp;

class OwnershipEditor : public QObject {
    Q_OBJECT
    Q_PROPERTY(quint32 uid READ uid WRITE setUid NOTIFY changed)
    Q_PROPERTY(quint32 gid READ gid WRITE setGid NOTIFY changed)
    Q_PROPERTY(bool recursive READ recursive WRITE setRecursive NOTIFY changed)
    Q_PROPERTY(bool loading READ loading NOTIFY changed)
    Q_PROPERTY(QString problem READ problemText NOTIFY changed)
    Q_PROPERTY(QString confirmationText READ confirmationText NOTIFY changed)
    Q_PROPERTY(bool finished READ finished WRITE setFinished NOTIFY changed)

public:
    enum class Need { nothing, plain, administrator };
    struct Outcome {
        enum class Kind { done, asking, failed };
        Kind kind = Kind::done;
        QString sentence;
    };

    OwnershipEditor(QUuid serverID, FileItem item, QPointer<FilesApp> app, std::optional<PaneAdmin> admin,
                    std::function<void()> leftAdmin, QObject *parent = nullptr);

    const FileItem &item() const { return m_item; }
    const std::optional<PaneAdmin> &admin() const { return m_admin; }
    quint32 uid() const { return m_uid; }
    void setUid(quint32 value);
    quint32 gid() const { return m_gid; }
    void setGid(quint32 value);
    bool recursive() const { return m_recursive; }
    void setRecursive(bool value);
    const std::optional<ServerAccounts> &accounts() const { return m_accounts; }
    bool loading() const { return m_loading; }
    QString problemText() const { return m_problem.value_or(QString()); }
    const std::optional<QString> &problem() const { return m_problem; }
    const std::optional<quint64> &count() const { return m_count; }
    const std::optional<AdminTarget> &asking() const { return m_asking; }
    void setAsking(std::optional<AdminTarget> target);
    bool finished() const { return m_finished; }
    void setFinished(bool value);

    QCoro::Task<void> loadAccounts();
    QCoro::Task<void> countItems();
    static QString nameOrNumber(quint32 id, const std::optional<QList<ServerAccount>> &accounts);
    QString ownerGroupText() const;
    Need need() const;
    QString confirmationText() const;
    QCoro::Task<Outcome> apply();

Q_SIGNALS:
    void changed();

private:
    QCoro::Task<Outcome> sudoRoute();

    QUuid m_serverID;
    FileItem m_item;
    QPointer<FilesApp> m_app;
    std::optional<PaneAdmin> m_admin;
    std::function<void()> m_leftAdmin;
    quint32 m_uid = 0;
    quint32 m_gid = 0;
    bool m_recursive = false;
    std::optional<ServerAccounts> m_accounts;
    bool m_loading = false;
    std::optional<QString> m_problem;
    std::optional<quint64> m_count;
    std::optional<AdminTarget> m_asking;
    bool m_finished = false;
};
