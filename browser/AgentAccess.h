#pragma once

// How far each chat's agent may go on each web site, whether it may drive on any site, who gave
// each level, how often the person wants to be asked before the agent acts, and the server and
// name of each chat these are kept for. Four tables of text in the app's small settings, read
// once when made and written whole right after each change; refusal times in memory only.
// Main thread only.

#include "core/Date.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <QUuid>

#include <functional>
#include <optional>

class Defaults;
class GuardRails;

class AgentAccess : public QObject {
    Q_OBJECT
public:
    // Ordered: a level of at least drive is drive or driveAny.
    enum class Access { off, look, drive, driveAny };
    enum class AskPolicy { every, important, never };
    enum class AccessSource { person, carried };

    struct KnownChat {
        QUuid serverID;
        QString name;
        bool operator==(const KnownChat &) const = default;
    };
    struct SavedSite {
        QString chatID;
        QString origin;
        Access access = Access::off;
        std::optional<AccessSource> source;
        QString id() const { return chatID + QLatin1Char(' ') + origin; }
        bool operator==(const SavedSite &) const = default;
    };
    struct SavedChat {
        QString chatID;
        bool anySite = false;
        QList<SavedSite> sites;
        std::optional<AskPolicy> policy;
        bool operator==(const SavedChat &) const = default;
    };
    // A chat as a server lists it: its id and its title, when it has one.
    struct ListedChat {
        QString id;
        std::optional<QString> title;
    };

    static QString rawValue(Access access);
    static std::optional<Access> accessFromRaw(const QString &raw);
    static QString rawValue(AskPolicy policy);
    static std::optional<AskPolicy> policyFromRaw(const QString &raw);
    static QString rawValue(AccessSource source);

    AgentAccess(Defaults &defaults, const GuardRails &rails, QObject *parent = nullptr);

    // Finds a chat among the servers' chats (live, then archived, servers in their order): its
    // server and title. Set by the app; without it noting a chat does nothing.
    std::function<std::optional<std::pair<QUuid, ListedChat>>(const QString &chatID)> findChat;
    // Withdraws the chat's tab grants: with a list, only those site domains (open grants) and
    // hosts (don't-ask-again); with none, all of them.
    std::function<void(const QString &chatID, const std::optional<QStringList> &domains, const std::optional<QStringList> &hosts)>
        dropTabGrants;

    Access access(const QString &chatID, const std::optional<QUrl> &url) const;
    void setAccess(Access access, const QUrl &site, const QString &chatID, std::optional<AccessSource> source, bool dropAnySite);
    void removeSite(const QString &siteKey, const QString &chatID);
    void stopAnySite(const QString &chatID);
    AskPolicy askPolicy(const QString &chatID) const;
    void setAskPolicy(AskPolicy policy, const QString &chatID);
    std::optional<KnownChat> knownChat(const QString &chatID) const;
    QList<SavedChat> savedChats() const;
    void forget(const QString &chatID);
    void forgetServer(const QUuid &serverID);
    void moveServer(const QUuid &from, const QUuid &to);
    void noteSessions(const QList<ListedChat> &chats, const QUuid &serverID, bool complete);

    // When the person last refused the chat something on a site (key: chat id, blank, site key).
    void noteDenied(const QString &chatID, const QString &siteKey, Date at);
    void clearDenied(const QString &chatID, const QString &siteKey);
    std::optional<Date> deniedAt(const QString &chatID, const QString &siteKey) const;

    // The tables as stored (observed through changed()).
    const QHash<QString, QString> &accessTable() const { return m_access; }
    const QHash<QString, QString> &sourceTable() const { return m_source; }
    const QHash<QString, QString> &policyTable() const { return m_policy; }
    const QHash<QString, QHash<QString, QString>> &knownChatTable() const { return m_known; }

Q_SIGNALS:
    void changed();

private:
    void saveAccess();
    void savePolicy();
    void saveKnownChats();
    void noteChat(const QString &chatID);
    bool putKnownChat(const QString &chatID, const QUuid &serverID, const std::optional<QString> &title);

    Defaults &m_defaults;
    const GuardRails &m_rails;
    QHash<QString, QString> m_access;
    QHash<QString, QString> m_source;
    QHash<QString, QString> m_policy;
    QHash<QString, QHash<QString, QString>> m_known;
    QHash<QString, Date> m_deniedAt;
};
