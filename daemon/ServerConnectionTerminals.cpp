// A server's terminals: creating and closing them (daemon terminals, or shells on the SSH session
// when the daemon keeps none), finding their models, the agent sign-in terminal, renaming, and
// ending the shells of a link that went away.

#include "daemon/ServerConnection.h"

#include "core/Errors.h"
#include "core/Json.h"
#include "core/ssh/SshSession.h"
#include "core/ssh/SshTerminal.h"
#include "daemon/wire/DaemonMethods.h"
#include "terminal/TerminalModel.h"

#include <algorithm>

namespace {
// False for a null model too, so closing or renaming an id that has no model goes to the daemon.
bool isShell(const std::shared_ptr<TerminalModel> &model)
{
    return model && model->backend.isSsh();
}

// The connection as its terminal models see it; goes with the connection.
class ServerTerminalConnection final : public TerminalConnection {
public:
    explicit ServerTerminalConnection(ServerConnection *owner) : TerminalConnection(owner), m_owner(owner) {}

    QCoro::Task<QString> sendText(QString method, QString params) override
    {
        return m_owner->sendText(std::move(method), std::move(params));
    }
    void markTerminalEnded(const QString &terminalID) override { m_owner->markTerminalEnded(terminalID); }

private:
    ServerConnection *m_owner;
};

// The index of the first entry with `id`, or -1.
qsizetype indexOf(const QList<TerminalInfo> &list, const QString &id)
{
    const auto at = std::find_if(list.cbegin(), list.cend(), [&](const TerminalInfo &t) { return t.id == id; });
    return at == list.cend() ? -1 : at - list.cbegin();
}
} // namespace

// Made on first use and then shared by all terminal models of this connection.
TerminalConnection *ServerConnection::terminalConnection()
{
    if (!m_terminalConnection)
        m_terminalConnection = new ServerTerminalConnection(this);
    return m_terminalConnection;
}

// Uses the daemon if listTerminals found that it keeps terminals, otherwise a shell on the SSH
// session. Either way the terminal is listed before it is returned, as long as the connection
// still exists.
QCoro::Task<TerminalInfo> ServerConnection::createTerminal(int cols, int rows, std::optional<QString> cwd,
                                                           std::optional<QString> fromChat)
{
    QPointer<ServerConnection> self(this);
    co_await connect(false);
    if (!self)
        throw CoreError::notConnected();

    if (m_supportsTerminals) {
        DaemonMethods::TerminalCreate::Params params;
        params.cols = cols;
        params.rows = rows;
        params.cwd = cwd;
        // The chat id is sent as a lower-case UUID. Text that does not parse as one is left out,
        // and the terminal is created without a chat.
        if (fromChat)
            if (const auto chat = parseUuid(*fromChat))
                params.fromChat = uuidText(*chat).toLower();
        const QString method = QString::fromLatin1(DaemonMethods::TerminalCreate::name);
        auto call = request<DaemonMethods::TerminalReply>(method, params);
        const DaemonMethods::TerminalReply reply = co_await std::move(call);
        // "terminals.changed" may have listed it before the reply came.
        if (self && indexOf(m_terminals, reply.terminal.id) < 0) {
            auto list = m_terminals;
            list << reply.terminal;
            setTerminals(std::move(list));
        }
        co_return reply.terminal;
    }

    // A copy, so the session outlives the wait even if the connection drops its own pointer.
    std::shared_ptr<SshSession> session = m_ssh;
    if (!session)
        throw CoreError::notConnected();
    auto opening = session->openShell(cols, rows);
    std::shared_ptr<SshTerminal> shell = co_await std::move(opening);
    if (!self) {
        // With the connection gone, nothing would hold or close the new shell. The close gets its
        // own task because this call ends with an exception.
        startTask("closing an orphaned shell", [shell](TaskHandle) -> QCoro::Task<void> { co_await shell->close(); });
        throw CoreError::notConnected();
    }

    // Counts the listed SSH shells for the title: with none open the new one is "Terminal", with
    // two open it is "Terminal 3". Daemon terminals do not count.
    qsizetype open = 0;
    for (const auto &listed : std::as_const(m_terminals))
        if (isShell(terminalModels.value(listed.id)))
            ++open;
    TerminalInfo info;
    // No daemon hands out an id here, so one is made, and the prefix marks it as a shell's.
    info.id = QStringLiteral("ssh-") + uuidText(QUuid::createUuid());
    info.title = open == 0 ? QStringLiteral("Terminal") : QStringLiteral("Terminal %1").arg(open + 1);
    info.cwd = m_home;
    info.cols = cols;
    info.rows = rows;
    info.createdAt = now();
    info.updatedAt = info.createdAt;
    info.status = QStringLiteral("running");
    // The model goes in before the list is set. Otherwise a terminalModel call made in response to
    // the list change would find the id without a model and create one that has no shell.
    terminalModels.insert(info.id, std::make_shared<TerminalModel>(info, terminalConnection(), shell));
    auto list = m_terminals;
    list << info;
    setTerminals(std::move(list));
    co_return info;
}

// A shell is closed in the background and leaves the list at once. A daemon terminal leaves it
// only after the daemon has confirmed: if that request throws, list and model stay as they are.
QCoro::Task<void> ServerConnection::closeTerminal(QString terminalID)
{
    QPointer<ServerConnection> self(this);
    const auto model = terminalModels.value(terminalID);
    if (isShell(model)) {
        model->close();
        // The task holds the shell itself, since the model is dropped below and may be gone before
        // the close finishes.
        std::shared_ptr<SshTerminal> shell = model->backend.shell;
        startTask("closing a shell", [shell](TaskHandle) -> QCoro::Task<void> { co_await shell->close(); });
    } else {
        const DaemonMethods::TerminalClose::Params params{terminalID};
        const QString method = QString::fromLatin1(DaemonMethods::TerminalClose::name);
        auto call = request<NoResult>(method, params);
        co_await std::move(call);
        if (!self)
            co_return;
    }

    // Copied only now, after the possible wait, so terminals listed in the meantime are not lost.
    auto list = m_terminals;
    list.removeIf([&](const TerminalInfo &t) { return t.id == terminalID; });
    setTerminals(std::move(list));
    terminalModels.remove(terminalID);
    terminalsChanged();
}

// Gives the same model for an id for as long as it stays in terminalModels, creating it from the
// listed entry when first asked. The result is null if the id is in neither list, so callers must
// check. Models made here have no shell.
std::shared_ptr<TerminalModel> ServerConnection::terminalModel(const QString &terminalID)
{
    if (const auto model = terminalModels.value(terminalID))
        return model;
    for (const auto *list : {&m_terminals, &m_signInTerminals}) {
        const qsizetype at = indexOf(*list, terminalID);
        if (at < 0)
            continue;
        auto model = std::make_shared<TerminalModel>(list->at(at), terminalConnection());
        terminalModels.insert(terminalID, model);
        return model;
    }
    return nullptr;
}

// Marks the terminal as the one being shown and adds it to the sign-in list if the daemon has not
// listed it yet. An existing model is reused, with its info left as it is.
std::shared_ptr<TerminalModel> ServerConnection::signInTerminalModel(const TerminalInfo &info)
{
    shownSignIn = info.id;
    if (indexOf(m_signInTerminals, info.id) < 0) {
        auto list = m_signInTerminals;
        list << info;
        setSignInTerminals(std::move(list));
    }
    if (const auto model = terminalModels.value(info.id))
        return model;
    auto model = std::make_shared<TerminalModel>(info, terminalConnection());
    terminalModels.insert(info.id, model);
    return model;
}

void ServerConnection::forgetSignInTerminal(const QString &terminalID)
{
    // Another sign-in terminal may have been shown since. A late call for the earlier one must not
    // clear it.
    if (shownSignIn != terminalID)
        return;
    shownSignIn.reset();
    // While the terminal is still listed, its model is kept for terminalModel to return.
    if (indexOf(m_signInTerminals, terminalID) < 0)
        terminalModels.remove(terminalID);
}

// A shell's title lives only here, so it changes without a request, and an empty title becomes
// "Terminal". For a daemon terminal the title is sent as given, and the info in the reply is what
// gets stored.
QCoro::Task<void> ServerConnection::renameTerminal(QString terminalID, QString title)
{
    QPointer<ServerConnection> self(this);
    if (const auto model = terminalModels.value(terminalID); isShell(model)) {
        TerminalInfo renamed = model->info();
        renamed.title = title.isEmpty() ? QStringLiteral("Terminal") : title;
        model->setInfo(renamed);
        if (const qsizetype at = indexOf(m_terminals, terminalID); at >= 0) {
            auto list = m_terminals;
            list[at] = renamed;
            setTerminals(std::move(list));
        }
        co_return;
    }

    const DaemonMethods::TerminalRename::Params params{terminalID, title};
    const QString method = QString::fromLatin1(DaemonMethods::TerminalRename::name);
    auto call = request<DaemonMethods::TerminalReply>(method, params);
    const DaemonMethods::TerminalReply reply = co_await std::move(call);
    if (!self)
        co_return;
    // Looked up after the wait, because the model may have been created or removed during it.
    if (const auto model = terminalModels.value(terminalID))
        model->setInfo(reply.terminal);
    if (const qsizetype at = indexOf(m_terminals, terminalID); at >= 0) {
        auto list = m_terminals;
        list[at] = reply.terminal;
        setTerminals(std::move(list));
    }
}

void ServerConnection::endTerminals()
{
    // Iterates over a copy, so that closing a model may change terminalModels without upsetting
    // the loop.
    const auto models = terminalModels.values();
    for (const auto &model : models) {
        model->isAttached = false;
        // The daemon keeps its terminals across a lost link; a shell on the SSH session ends with it.
        if (model->backend.isSsh())
            model->close();
    }
}
