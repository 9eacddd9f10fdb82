#pragma once

// Doubles for the composer's tests: a chat connection that records what it is sent and answers
// as told, a server connection as the composer reads it, and a chat with its composer bar.

#include "chat/composer/ComposerBar.h"
#include "chat/composer/ComposerServer.h"
#include "chat/session/SessionModel.h"
#include "core/Defaults.h"
#include "core/Errors.h"

#include "GuardedTask.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QTemporaryDir>

#include <QCoro/QCoroSignal>

#include <memory>

namespace composer_test {

// Runs what is waiting in the event loop.
inline void drain()
{
    for (int i = 0; i < 3; ++i) {
        QCoreApplication::processEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

// Opens the way for the requests that wait on it.
class Gate : public QObject {
    Q_OBJECT
public:
    bool shut = false;
Q_SIGNALS:
    void opened();
};

// The chat's link to its daemon: records each request; "session.prompt" and "session.goal" are
// taken, refused with a daemon error, or wait at the gate first.
class FakeLink : public SessionConnection {
public:
    struct Request {
        QString method;
        QJsonObject params;
    };
    QList<Request> requests;
    bool refuse = false;
    Gate gate;
    QString version = QStringLiteral("0.6.0");

    QUuid serverID() const override { return QUuid(); }
    bool isConnected() const override { return true; }
    std::optional<QString> daemonVersion() const override { return version; }
    std::optional<QString> approvalDeviceID() const override { return std::nullopt; }
    std::optional<QString> home() const override { return QStringLiteral("/home/me"); }
    QList<AgentInfo> agents() const override { return {}; }
    QList<SessionInfo> sessions() const override { return {}; }
    void replaceSession(const SessionInfo &) override {}
    QCoro::Task<void> refreshAgents() override { co_return; }
    QCoro::Task<QByteArray> send(QString method, QJsonObject params) override
    {
        requests.append({method, params});
        if (gate.shut)
            co_await qCoro(&gate, &Gate::opened);
        if (refuse)
            throw CoreError::daemonError(-32000, QStringLiteral("The agent is not available."));
        co_return QByteArrayLiteral("{\"queued\":false}");
    }
    QList<Request> prompts() const
    {
        QList<Request> out;
        for (const auto &r : requests)
            if (r.method == QLatin1String("session.prompt") || r.method == QLatin1String("session.goal"))
                out.append(r);
        return out;
    }
};

class FakeServer : public ComposerServer {
public:
    std::optional<QString> version = QStringLiteral("0.6.0");
    Link state = Link::connected;
    bool unlockWait = false;
    bool reconnect = false;
    bool login = false;
    bool record = true;
    QStringList scheduled;
    bool failRepeat = false;
    struct Repeat {
        QString chatID;
        QString prompt;
        ScheduleEvery every;
        bool goal;
    };
    QList<Repeat> repeats;
    int logIns = 0;

    std::optional<QString> daemonVersion() const override { return version; }
    Link link() const override { return state; }
    bool waitingForUnlock() const override { return unlockWait; }
    bool reconnecting() const override { return reconnect; }
    bool needsLogin() const override { return login; }
    bool hasServerRecord() const override { return record; }
    bool hasSchedule(const QString &chatID) const override { return scheduled.contains(chatID); }
    QCoro::Task<void> createRepeat(QString chatID, QString prompt, ScheduleEvery every, bool goal) override
    {
        if (failRepeat)
            throw CoreError::notConnected();
        repeats.append({chatID, prompt, every, goal});
        scheduled.append(chatID);
        Q_EMIT changed();
        co_return;
    }
    void requestLogIn() override { ++logIns; }
};

// A PNG's first bytes: the stand-in image reader takes these as an image.
inline QByteArray pngBytes(const QByteArray &tail = "pixels")
{
    return QByteArray("\x89PNG\r\n\x1a\n", 8) + tail;
}

// Prepares images without decoding: PNG signatures are images, anything else is not.
inline PreparedImage standInPrepare(const ImageSource &source)
{
    QByteArray bytes = source.data;
    if (!source.path.isEmpty()) {
        QFile file(source.path);
        if (!file.open(QIODevice::ReadOnly))
            return {};
        bytes = file.readAll();
    }
    if (!bytes.startsWith(QByteArray("\x89PNG", 4)))
        return {std::nullopt, ImagePreparation::notAnImage()};
    return {ImageAttachment{QUuid::createUuid(), QStringLiteral("image/png"), bytes}, std::nullopt};
}

inline SessionInfo liveInfo(const QString &id = QStringLiteral("chat-1"))
{
    SessionInfo info;
    info.id = id;
    info.agent = QStringLiteral("claude");
    info.cwd = QStringLiteral("/srv/app");
    info.status = SessionStatus::idle;
    return info;
}

// A live chat (or a draft) with its composer bar.
struct Chat {
    QTemporaryDir home;
    Defaults defaults{home.filePath(QStringLiteral("defaults.json"))};
    FakeLink link;
    FakeServer server;
    std::unique_ptr<SessionModel> model;
    std::unique_ptr<ComposerBar> bar;

    explicit Chat(bool draft = false)
    {
        model = draft ? std::make_unique<SessionModel>(&link, std::nullopt)
                      : std::make_unique<SessionModel>(liveInfo(), &link, false);
        if (!draft)
            model->setIsAttached(true);
        bar = std::make_unique<ComposerBar>(model.get(), &server, QStringLiteral("box"), &defaults);
        bar->attachments().setImagePreparer([](ImageSource source) { return QtFuture::makeReadyFuture(standInPrepare(source)); });
    }
    void setWorking(bool working)
    {
        auto info = model->info();
        info.status = working ? SessionStatus::working : SessionStatus::idle;
        model->setInfo(info);
    }
    void setCommands(const QStringList &names)
    {
        QList<SlashCommand> commands;
        for (const auto &name : names)
            commands.append(SlashCommand{name, std::nullopt, std::nullopt});
        model->setCommands(commands);
    }
    QString writeFile(const QString &name, const QByteArray &data)
    {
        QFile file(home.filePath(name));
        file.open(QIODevice::WriteOnly);
        file.write(data);
        return file.fileName();
    }
};

// The parts of a sent message, as the daemon protocol writes them, as "type:text", "type:name"
// or "type:mime type".
inline QStringList partsOf(const QJsonObject &params)
{
    QStringList out;
    for (const auto &value : params.value("content").toArray()) {
        const auto part = value.toObject();
        const auto type = part.value("type").toString();
        if (type == QLatin1String("text"))
            out.append(QStringLiteral("text:") + part.value("text").toString());
        else if (type == QLatin1String("image"))
            out.append(QStringLiteral("image:") + part.value("mime_type").toString());
        else if (type == QLatin1String("file"))
            out.append(QStringLiteral("file:") + part.value("name").toString());
    }
    return out;
}

} // namespace composer_test
