/*
 * Keeps the terminal lists and a table of models, keyed by terminal id, in step with each other as
 * local requests and daemon reports come in. A change is made on a copy of a list and handed to
 * its setter, which stores it and then signals through the connection. Whether the daemon answered
 * the last listing decides how a new terminal is made, while closing and renaming go by the
 * backend of the terminal's model. The connection can go away during a wait, so coroutines hold a
 * QPointer to it and test that before they touch members again.
 */
#include "connection/ConnectionTerminals.h"

#include "core/Clock.h"
#include "core/Errors.h"
#include "core/Json.h"
#include "core/Log.h"
#include "core/ssh/SshSession.h"
#include "core/ssh/SshTerminal.h"
#include "connection/ConnectionApp.h"
#include "connection/ConnectionServices.h"
#include "connection/ServerConnection.h"
#include "connection/ServerTerminalConnection.h"
#include "connection/wire/DaemonMethods.h"
#include "terminal/TerminalModel.h"

#include <QPointer>
#include <QSet>

#include <algorithm>
#include <functional>

namespace {
// False for a missing model too, so closing or renaming an id without a model goes to the daemon
// as a request.
bool isShell(const std::shared_ptr<TerminalModel> &model)
{
    return model && model->backend.isSsh();
}

// The index of the first entry with `id`, or -1.
qsizetype indexOf(const QList<TerminalInfo> &list, const QString &id)
{
    const auto at = std::find_if(list.cbegin(), list.cend(), [&](const TerminalInfo &t) { return t.id == id; });
    return at == list.cend() ? -1 : at - list.cbegin();
}

// Marks the entry ended in a copy of `list` and writes it: the status first, then the exit code.
void endIn(QList<TerminalInfo> list, const QString &id, std::optional<qint64> code,
           const std::function<void(QList<TerminalInfo>)> &write)
{
    const auto at = std::find_if(list.begin(), list.end(), [&](const TerminalInfo &t) { return t.id == id; });
    // An id that isn't in this list writes nothing, which lets exited() try both lists.
    if (at == list.end())
        return;
    at->status = QStringLiteral("ended");
    write(list);
    at->exitCode = code;
    write(list);
}
} // namespace

ConnectionTerminals::ConnectionTerminals(ServerConnection &connection) : m_connection(connection) {}

// Deleting a QObject child takes it off its parent, so the connection doesn't delete the link a
// second time. If no link was ever made, the pointer is null and the delete does nothing.
ConnectionTerminals::~ConnectionTerminals()
{
    // The models' link goes first, so the models find no connection while they go.
    delete m_terminalConnection;
}

// ---- Observed lists ----

void ConnectionTerminals::setTerminals(QList<TerminalInfo> value)
{
    // Order counts in this comparison: the same entries in another order are a change and are
    // signalled.
    if (m_terminals == value)
        return;
    // Stored before the signal, so a directly connected slot that reads the list finds the new
    // one.
    m_terminals = std::move(value);
    Q_EMIT m_connection.terminalsListChanged();
}

void ConnectionTerminals::setSignInTerminals(QList<TerminalInfo> value)
{
    if (m_signInTerminals == value)
        return;
    m_signInTerminals = std::move(value);
    Q_EMIT m_connection.signInTerminalsChanged();
}

void ConnectionTerminals::setSupportsTerminals(bool value)
{
    if (m_supportsTerminals == value)
        return;
    m_supportsTerminals = value;
    Q_EMIT m_connection.supportsTerminalsChanged();
}

TerminalConnection *ConnectionTerminals::terminalConnection()
{
    if (!m_terminalConnection)
        m_terminalConnection = new ServerTerminalConnection(&m_connection);
    return m_terminalConnection;
}

// ---- Requests ----

QCoro::Task<TerminalInfo> ConnectionTerminals::createTerminal(int cols, int rows, std::optional<QString> cwd,
                                                              std::optional<QString> fromChat)
{
    // Everything here is reached through the connection. Once `self` is null, `m_connection` and
    // the members of this object must not be used.
    QPointer<ServerConnection> self(&m_connection);
    co_await m_connection.connect(false);
    if (!self)
        throw CoreError::notConnected();

    // Read after the wait, because a listing can change the flag while this coroutine is
    // suspended.
    if (m_supportsTerminals) {
        DaemonMethods::TerminalCreate::Params params;
        params.cols = cols;
        params.rows = rows;
        params.cwd = cwd;
        // A text that doesn't parse leaves the field unset, and the terminal is still requested.
        if (fromChat)
            if (const auto chat = parseUuid(*fromChat))
                params.fromChat = uuidText(*chat).toLower();
        const QString method = QString::fromLatin1(DaemonMethods::TerminalCreate::name);
        auto call = m_connection.request<DaemonMethods::TerminalReply>(method, params);
        const DaemonMethods::TerminalReply reply = co_await std::move(call);
        // "terminals.changed" may have listed it before the reply came.
        if (self && indexOf(m_terminals, reply.terminal.id) < 0) {
            auto list = m_terminals;
            list << reply.terminal;
            setTerminals(std::move(list));
        }
        // Also returned when the connection went during the wait: the reply is a local value, and
        // the daemon has already made the terminal.
        co_return reply.terminal;
    }

    // The local pointer keeps the session alive while the shell opens. `cwd` and `fromChat` have
    // no effect on this path.
    std::shared_ptr<SshSession> session = m_connection.ssh();
    if (!session)
        throw CoreError::notConnected();
    auto opening = session->openShell(cols, rows);
    std::shared_ptr<SshTerminal> shell = co_await std::move(opening);
    if (!self) {
        // The shell opened, but the connection that would have listed it is gone. A task of its
        // own closes it, so the caller gets the error without waiting for that.
        startTask("closing an orphaned shell", [shell](TaskHandle) -> QCoro::Task<void> { co_await shell->close(); });
        throw CoreError::notConnected();
    }

    // The number comes from the shells listed at this moment: none gives "Terminal", two give
    // "Terminal 3". After one of several is closed a number can come up again, so only the id
    // tells terminals apart.
    qsizetype open = 0;
    for (const auto &listed : std::as_const(m_terminals))
        if (isShell(models.value(listed.id)))
            ++open;
    TerminalInfo info;
    info.id = QStringLiteral("ssh-") + uuidText(QUuid::createUuid());
    info.title = open == 0 ? QStringLiteral("Terminal") : QStringLiteral("Terminal %1").arg(open + 1);
    info.cwd = m_connection.home();
    info.cols = cols;
    info.rows = rows;
    info.createdAt = Clock::current().now();
    info.updatedAt = info.createdAt;
    info.status = QStringLiteral("running");
    // The model goes in before the list is set. A slot that answers the signal by calling
    // terminalModel() then finds this one; in the other order it would get a new model without the
    // shell.
    models.insert(info.id, std::make_shared<TerminalModel>(info, terminalConnection(), shell));
    auto list = m_terminals;
    list << info;
    setTerminals(std::move(list));
    co_return info;
}

// The id is taken by value, so it lives in the coroutine's frame and stays valid across the wait.
QCoro::Task<void> ConnectionTerminals::closeTerminal(QString terminalID)
{
    QPointer<ServerConnection> self(&m_connection);
    const auto model = models.value(terminalID);
    if (isShell(model)) {
        model->close();
        std::shared_ptr<SshTerminal> shell = model->backend.shell;
        // The wait for the shell's end is left to a separate task, so the entry leaves the list at
        // once.
        startTask("closing a shell", [shell](TaskHandle) -> QCoro::Task<void> { co_await shell->close(); });
    } else {
        const DaemonMethods::TerminalClose::Params params{terminalID};
        const QString method = QString::fromLatin1(DaemonMethods::TerminalClose::name);
        auto call = m_connection.request<NoResult>(method, params);
        co_await std::move(call);
        if (!self)
            co_return;
    }

    auto list = m_terminals;
    list.removeIf([&](const TerminalInfo &t) { return t.id == terminalID; });
    setTerminals(std::move(list));
    models.remove(terminalID);
    // Comes after the list is set, since the report is built from `m_terminals`.
    reportLive();
}

QCoro::Task<void> ConnectionTerminals::renameTerminal(QString terminalID, QString title)
{
    QPointer<ServerConnection> self(&m_connection);
    if (const auto model = models.value(terminalID); isShell(model)) {
        TerminalInfo renamed = model->info();
        renamed.title = title.isEmpty() ? QStringLiteral("Terminal") : title;
        model->setInfo(renamed);
        // Found by id in the current list; the position is not kept anywhere, as each new list may
        // reorder the entries.
        if (const qsizetype at = indexOf(m_terminals, terminalID); at >= 0) {
            auto list = m_terminals;
            list[at] = renamed;
            setTerminals(std::move(list));
        }
        co_return;
    }

    const DaemonMethods::TerminalRename::Params params{terminalID, title};
    const QString method = QString::fromLatin1(DaemonMethods::TerminalRename::name);
    auto call = m_connection.request<DaemonMethods::TerminalReply>(method, params);
    const DaemonMethods::TerminalReply reply = co_await std::move(call);
    if (!self)
        co_return;
    // The daemon's reply is stored, not the title that was asked for. Model and index are looked
    // up after the wait, because the terminal may have been closed meanwhile.
    if (const auto model = models.value(terminalID))
        model->setInfo(reply.terminal);
    if (const qsizetype at = indexOf(m_terminals, terminalID); at >= 0) {
        auto list = m_terminals;
        list[at] = reply.terminal;
        setTerminals(std::move(list));
    }
}

// ---- Models ----

std::shared_ptr<TerminalModel> ConnectionTerminals::terminalModel(const QString &terminalID)
{
    // Repeated calls give the same model, so its users share one state. Shells are found here, as
    // createTerminal() stored their model; a model made further down has no shell.
    if (const auto model = models.value(terminalID))
        return model;
    for (const auto *list : {&m_terminals, &m_signInTerminals}) {
        const qsizetype at = indexOf(*list, terminalID);
        if (at < 0)
            continue;
        auto model = std::make_shared<TerminalModel>(list->at(at), terminalConnection());
        models.insert(terminalID, model);
        return model;
    }
    return nullptr;
}

std::shared_ptr<TerminalModel> ConnectionTerminals::signInTerminalModel(const TerminalInfo &info)
{
    // While this id is set, applyTerminals() keeps the model even if neither list names it.
    shownSignIn = info.id;
    if (indexOf(m_signInTerminals, info.id) < 0) {
        auto list = m_signInTerminals;
        list << info;
        setSignInTerminals(std::move(list));
    }
    // Looked up after the list's signal, since a slot may already have made the model through
    // terminalModel(). Inserting another would leave two models for one terminal.
    if (const auto model = models.value(info.id))
        return model;
    auto model = std::make_shared<TerminalModel>(info, terminalConnection());
    models.insert(info.id, model);
    return model;
}

void ConnectionTerminals::forgetSignInTerminal(const QString &terminalID)
{
    // A late call for a terminal that is no longer the shown one does nothing: with "b" shown,
    // forgetting "a" leaves "b" as it is.
    if (shownSignIn != terminalID)
        return;
    shownSignIn.reset();
    // signInTerminalModel() lists the terminal itself, so the model goes here only once a later
    // list has left it out. Otherwise it stays until applyTerminals() drops it.
    if (indexOf(m_signInTerminals, terminalID) < 0)
        models.remove(terminalID);
}

// ---- The link and the daemon's reports ----

QCoro::Task<void> ConnectionTerminals::listTerminals()
{
    QPointer<ServerConnection> self(&m_connection);
    // Stays empty when the request throws, and that alone decides the flag below.
    std::optional<TerminalList> list;
    try {
        const EmptyParams none;
        list = co_await m_connection.request<TerminalList>(QStringLiteral("terminals.list"), none);
    } catch (...) {
        // A daemon without the request keeps no terminals: shells on the SSH session stand in.
        qCDebug(lcDaemon, "terminals.list: %s", qUtf8Printable(errorText(std::current_exception())));
    }
    if (!self)
        co_return;
    setSupportsTerminals(list.has_value());
    // Without a list, the entries and models held so far stay as they are.
    if (!list)
        co_return;
    applyTerminals(list->terminals);
    // A copy, because `models` can change during each wait; its shared pointers also keep the
    // models alive through the loop.
    const auto open = models.values();
    for (const auto &model : open) {
        if (!model->backend.isDaemon() || !model->hasScreens())
            continue;
        co_await model->attach(false);
        if (!self)
            co_return;
    }
}

void ConnectionTerminals::endTerminals()
{
    const auto open = models.values();
    for (const auto &model : open) {
        // Cleared for daemon models as well; listTerminals() attaches those with screens again
        // after the next listing.
        model->isAttached = false;
        // The daemon keeps its terminals across a lost link; a shell on the SSH session ends with it.
        if (model->backend.isSsh())
            model->close();
    }
}

void ConnectionTerminals::applyTerminals(const QList<TerminalInfo> &list)
{
    QList<TerminalInfo> ordinary, signIn;
    for (const auto &info : m_terminals) {
        const auto model = models.value(info.id);
        if (model && model->backend.isSsh())
            ordinary << info; // a shell on this device's own SSH session
    }
    // The daemon doesn't know these shells, so its list never names them. They are set aside and
    // added back behind its entries.
    const QList<TerminalInfo> kept = ordinary;
    ordinary.clear();
    for (const auto &info : list)
        (info.signIn ? signIn : ordinary) << info;
    ordinary << kept;
    // Newest first: a shell updated at 10:07 comes before a daemon terminal updated at 10:05.
    // Equal times keep their order, daemon entries ahead of shells.
    std::stable_sort(ordinary.begin(), ordinary.end(),
                     [](const TerminalInfo &a, const TerminalInfo &b) { return b.updatedAt < a.updatedAt; });
    setTerminals(ordinary);
    setSignInTerminals(signIn);

    for (const auto &info : list)
        if (const auto model = models.value(info.id))
            model->setInfo(info);

    // Collected from the two stored lists and not from `list`, so the kept shells count as listed
    // and don't lose their models.
    QSet<QString> listed;
    for (const auto *from : {&m_terminals, &m_signInTerminals})
        for (const auto &info : *from)
            listed.insert(info.id);
    for (auto it = models.begin(); it != models.end();) {
        // An unset `shownSignIn` is unequal to every key, so it then spares no model.
        if (!listed.contains(it.key()) && it.key() != shownSignIn)
            it = models.erase(it);
        else
            ++it;
    }
    reportLive();
}

void ConnectionTerminals::receive(const TerminalOutput &output)
{
    // Output for a terminal without a model is dropped here.
    if (const auto model = models.value(output.terminalId))
        model->receive(output);
}

void ConnectionTerminals::exited(const TerminalExit &exit)
{
    if (const auto model = models.value(exit.terminalId))
        model->markEnded(exit.code);
    // The message doesn't say which list the terminal is in, so both are tried.
    endIn(m_terminals, exit.terminalId, exit.code, [this](auto list) { setTerminals(std::move(list)); });
    endIn(m_signInTerminals, exit.terminalId, exit.code, [this](auto list) { setSignInTerminals(std::move(list)); });
    reportLive();
}

// Changes just the ordinary list, sets no exit code and leaves the model alone.
void ConnectionTerminals::markTerminalEnded(const QString &terminalID)
{
    auto list = m_terminals;
    const auto at = std::find_if(list.begin(), list.end(), [&](const TerminalInfo &t) { return t.id == terminalID; });
    if (at != list.end()) {
        at->status = QStringLiteral("ended");
        setTerminals(std::move(list));
    }
    reportLive();
}

void ConnectionTerminals::reportLive()
{
    ConnectionApp *app = m_connection.app;
    if (!app)
        return;
    // Holds the full set of live ids, not the difference: with "a" running and "b" ended it is
    // {"a"}, and with both ended it is empty. Sign-in terminals are not part of it.
    QSet<QString> live;
    for (const auto &info : m_terminals)
        if (!info.isEnded())
            live.insert(info.id);
    if (auto *services = app->services())
        services->dropEndedTerminals(m_connection.serverID, live);
}
