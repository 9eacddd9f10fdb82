// ChatSettings: a chat's folder, title, permission mode, agent options, API keys and compaction.
#pragma once

#include <QMap>
#include <QString>
#include <QtGlobal>

#include <QCoro/QCoroTask>

#include <optional>

enum class Permissions;
struct ApiKey;
struct ConfigOption;
struct SessionInfo;
class SessionModel;

// A draft changes only its own state; a live chat sends one request and waits for the daemon's
// events to show the change. A choice that went is remembered as the server's choice for its
// next new chat. The chat names API keys by fingerprint: a key's value is read from this
// device's vault only to be sent to the server when the daemon lacks it, and is never kept,
// shown or logged.
class ChatSettings {
public:
    explicit ChatSettings(SessionModel &model);
    Q_DISABLE_COPY_MOVE(ChatSettings)

    // The chat's folder: its own, else the server's home folder, else "/".
    QString folder() const;
    QCoro::Task<void> setCwd(QString path);
    QCoro::Task<void> rename(QString title);
    QCoro::Task<void> setPermissions(Permissions mode);
    // Shows the new value at once and puts the old one back when the request fails.
    QCoro::Task<void> setConfig(ConfigOption option, QString value);
    // Changes agent, keys and options in one request; the note is shown once it went.
    QCoro::Task<void> configure(std::optional<QString> agent, std::optional<QMap<QString, QString>> keys,
                                QMap<QString, QString> config, std::optional<QString> note);
    std::optional<qint64> compactAt() const;
    QCoro::Task<void> setCompactAt(std::optional<qint64> percent);
    QCoro::Task<void> setKeys(QMap<QString, QString> keys);
    // Puts back the agent, keys and options the last key note replaced.
    QCoro::Task<void> undoKeyChange();
    // Remembers the chat's choices as the server's choices for its next new chat.
    void saveChatDefaults(const SessionInfo &record);

    // ---- API keys ----
    // Uses one API key in this chat: puts it on the server when the daemon lacks it, then sets
    // the chat's keys (and, for an agent of many providers, a model of the key's provider).
    QCoro::Task<void> useApiKey(ApiKey key, QMap<QString, QString> config);
    // The model change that goes with a key of another provider: empty or one entry.
    QMap<QString, QString> modelForKey(const ApiKey &key) const;
    // The note shown after a key was put to use in this chat.
    QString keyNoteText(const ApiKey &key, const QMap<QString, QString> &config) const;

private:
    SessionModel &m_model;
};
