#include "app/model/TypedCommands.h"

#include "app/model/AppModel.h"
#include "chat/panes/ChatCommands.h"
#include "chat/panes/ChatOpenings.h"
#include "chat/reply/ReplyTextActions.h"
#include "core/Clock.h"
#include "core/Defaults.h"
#include "core/Errors.h"
#include "core/Log.h"
#include "connection/ServerConnection.h"
#include "connection/wire/TerminalInfo.h"
#include "servers/ConnectionErrors.h"
#include "servers/ServerStore.h"
#include "terminal/TerminalModel.h"
#include "terminal/TerminalSizes.h"

namespace {
// Whether `seconds` have passed since `since` on the wall clock; a difference that went negative
// (the clock was set back) counts as passed.
bool elapsed(Date since, double seconds)
{
    const double age = Clock::current().now().secondsSince(since);
    return age < 0 || age >= seconds;
}
} // namespace

TypedCommands::TypedCommands(AppModel &app) : m_app(app) {}

std::optional<QString> TypedCommands::freeTerminal(const QString &chatID, const QUuid &serverID) const
{
    const auto tabs = m_app.openingsOfChat(chatID, serverID).tabs;
    const auto &listed = m_app.connection(serverID).terminals();
    for (auto it = tabs.rbegin(); it != tabs.rend(); ++it) {
        if (it->kind != ChatOpening::Kind::terminal || it->serverID != serverID)
            continue;
        for (const auto &info : listed)
            if (info.id == it->terminalID && !info.isEnded() && info.busy != true)
                return info.id;
    }
    return std::nullopt;
}

std::optional<QString> TypedCommands::commandTerminal(const QString &command, const ChatCommands &chat) const
{
    const ChatPane pane = m_app.chatOpenings().pane(chat.serverID, chat.chatID);
    const auto remembered = pane.commands.constFind(normalizedCommand(command));
    if (remembered == pane.commands.constEnd())
        return std::nullopt;
    for (const auto &info : m_app.connection(chat.serverID).terminals())
        if (info.id == *remembered)
            return info.isEnded() ? std::nullopt : std::optional<QString>(info.id);
    return std::nullopt;
}

void TypedCommands::showCommandTerminal(const ChatCommands &chat, const QString &terminalID)
{
    m_app.chatOpenings().updatePane(chat.serverID, chat.chatID,
                                    [&](ChatPane &pane) { pane.add(ChatOpening::terminal(chat.serverID, terminalID)); });
    if (auto model = m_app.connection(chat.serverID).terminalModel(terminalID))
        model->setFocusRequested(true);
}

QCoro::Task<void> TypedCommands::newTerminalBesideChat(QString chatID, QUuid serverID)
{
    QPointer<AppModel> app(&m_app);
    QPointer<ServerConnection> connection(&m_app.connection(serverID));
    co_await connection->connect(false);
    if (!app || !connection)
        co_return;
    std::optional<QString> cwd;
    for (const auto &chat : connection->sessions())
        if (chat.id == chatID) {
            cwd = chat.cwd;
            break;
        }
    const auto grid = TerminalSizes::startingGrid(TerminalSizes::Place::pane, Defaults::shared(),
                                                  m_app.chatOpenings().paneWidth());
    std::optional<TerminalInfo> created;
    try {
        created = co_await connection->createTerminal(grid.cols, grid.rows, cwd, chatID);
    } catch (...) {
        if (app) {
            const auto record = app->store().server(serverID);
            app->setTerminalProblem(
                describeConnectionError(std::current_exception(), record ? std::optional(record->name) : std::nullopt));
        }
        co_return;
    }
    if (!app || !connection)
        co_return;
    const ChatOpening opening = ChatOpening::terminal(serverID, created->id);
    app->chatOpenings().updatePane(serverID, chatID, [&](ChatPane &pane) { pane.add(opening); });
    if (auto model = connection->terminalModel(created->id))
        model->setFocusRequested(true);
}

QCoro::Task<void> TypedCommands::runCommandBesideChat(QString command, ChatCommands chat)
{
    // The pane remembers the command as it is typed.
    command = normalizedCommand(command);
    QPointer<AppModel> app(&m_app);
    QPointer<ServerConnection> connection(&m_app.connection(chat.serverID));
    co_await connection->connect(false);
    if (!app || !connection)
        co_return;
    std::optional<QString> terminalID = freeTerminal(chat.chatID, chat.serverID);
    if (!terminalID) {
        const auto grid = TerminalSizes::startingGrid(TerminalSizes::Place::pane, Defaults::shared(),
                                                      m_app.chatOpenings().paneWidth());
        try {
            const TerminalInfo created = co_await connection->createTerminal(grid.cols, grid.rows, std::nullopt, chat.chatID);
            terminalID = created.id;
        } catch (...) {
            if (app) {
                const auto record = app->store().server(chat.serverID);
                app->setTerminalProblem(
                    describeConnectionError(std::current_exception(), record ? std::optional(record->name) : std::nullopt));
            }
            co_return;
        }
        if (!app || !connection)
            co_return;
    }
    const ChatOpening opening = ChatOpening::terminal(chat.serverID, *terminalID);
    app->chatOpenings().updatePane(chat.serverID, chat.chatID,
                                   [&](ChatPane &pane) { pane.addRemembering(opening, command, std::nullopt); });
    if (auto model = connection->terminalModel(*terminalID))
        model->setFocusRequested(true);
    co_await typeCommand(command, *terminalID, connection, chat.chatID);
}

QCoro::Task<void> TypedCommands::runCommandOnServer(QString command, Server server)
{
    QPointer<AppModel> app(&m_app);
    QPointer<ServerConnection> connection(&m_app.connection(server.id));
    co_await connection->connect(false);
    if (!app)
        co_return;
    co_await app->newTerminal(server);
    if (!app)
        co_return;
    const auto selected = app->terminalSelection();
    if (!selected || selected->serverID != server.id)
        co_return;
    co_await typeCommand(command, selected->terminalID, connection, std::nullopt);
}

QCoro::Task<void> TypedCommands::typeCommand(QString command, QString terminalID, QPointer<ServerConnection> connection,
                                             std::optional<QString> chatID)
{
    QPointer<AppModel> app(&m_app);
    const Duration deadline = Clock::current().uptime() + seconds(readyDeadline);
    const bool severalLines = normalizedCommand(command).contains(QLatin1Char('\n'));
    std::shared_ptr<TerminalModel> model;
    while (Clock::current().uptime() < deadline) {
        if (!connection || !app)
            co_return;
        model = connection->terminalModel(terminalID);
        if (model && !model->screens.isEmpty()) {
            if (model->bracketedPaste().value_or(false))
                break;
            if (!severalLines && !model->lastOutputEndsLine && model->lastOutputAt
                && elapsed(*model->lastOutputAt, settledOutput))
                break;
        }
        try {
            co_await sleep(seconds(pollInterval));
        } catch (const std::exception &error) {
            // A failed sleep ends only this pass; the deadline still holds.
            qCDebug(lcTerminal, "a wait for a terminal ended early: %s", qUtf8Printable(errorText(error)));
        }
    }
    if (!connection || !app)
        co_return;
    if (!model)
        model = connection->terminalModel(terminalID);
    if (!model)
        co_return;
    std::optional<TerminalInfo> info;
    for (const auto &listed : connection->terminals())
        if (listed.id == terminalID) {
            info = listed;
            break;
        }
    const auto input = terminalCommandInput(command, model->bracketedPaste().value_or(false), info && info->busy == true,
                                            info ? info->program : std::nullopt);
    if (const auto *copied = input.copied()) {
        if (copyToClipboard)
            copyToClipboard(normalizedCommand(command));
        if (chatID)
            app->chatOpenings().setNote(connection->serverID, *chatID, copied->notice);
        else
            model->setProblem(copied->notice);
        co_return;
    }
    model->send(input.send()->bytes);
    if (chatID)
        app->chatOpenings().setNote(connection->serverID, *chatID, std::nullopt);
}
