/*
 * Answers for the screen around one terminal from the terminal's model, the server store and the
 * server's connection, and carries out its close, rename and reconnect commands. A new app, model
 * or server ID repeats the set-up check and then emits changed, the signal that also passes on
 * news from the model. Values such as the title and the ended text are worked out when read, not
 * stored. Commands that talk to the server run as tasks, which hold QPointers because the objects
 * may be destroyed while a task waits.
 */
#include "terminal/views/TerminalScreenModel.h"

#include "app/model/AppModel.h"
#include "core/Errors.h"
#include "core/Log.h"
#include "connection/ServerConnection.h"
#include "servers/ConnectionErrors.h"
#include "servers/ServerStore.h"
#include "servers/views/EngineApp.h"
#include "terminal/TerminalFontSize.h"
#include "terminal/TerminalModel.h"

TerminalScreenModel::TerminalScreenModel(QObject *parent) : QObject(parent)
{
    // The font size is shared, so a zoom made on another screen reaches this one through the same
    // signal.
    connect(&TerminalFontSize::shared(), &TerminalFontSize::valueChanged, this, &TerminalScreenModel::fontSizeChanged);
}

TerminalScreenModel::~TerminalScreenModel() = default;

void TerminalScreenModel::componentComplete()
{
    // An app set before completion is kept; otherwise it comes from the QML engine.
    if (!m_app)
        setApp(EngineApp::of(this));
}

void TerminalScreenModel::setApp(AppModel *app)
{
    m_app = app;
    checkSetUp();
    Q_EMIT changed();
}

void TerminalScreenModel::setModel(TerminalModel *model)
{
    if (m_model == model)
        return;
    m_model = model;
    m_confirmingClose = false;
    watch();
    checkSetUp();
    Q_EMIT changed();
}

void TerminalScreenModel::setServerID(const QString &id)
{
    if (m_serverID == id)
        return;
    m_serverID = id;
    checkSetUp();
    Q_EMIT changed();
}

void TerminalScreenModel::watch()
{
    // The old connections go first, or a former model would go on raising changed here.
    for (const auto &w : std::as_const(m_watches))
        disconnect(w);
    m_watches.clear();
    if (!m_model)
        return;
    m_watches << connect(m_model, &TerminalModel::infoChanged, this, &TerminalScreenModel::changed)
              << connect(m_model, &TerminalModel::problemChanged, this, &TerminalScreenModel::changed);
}

ServerConnection *TerminalScreenModel::connection() const
{
    // An ID that is not a UUID parses to a null one and gives no connection.
    const QUuid id = QUuid::fromString(m_serverID);
    if (!m_app || id.isNull())
        return nullptr;
    return &m_app->connection(id);
}

// Starts from no offer and lets a task raise it. The callers emit changed afterwards, so the reset
// to false reaches the screen without a signal from here.
void TerminalScreenModel::checkSetUp()
{
    // Asked again whenever the terminal changes; a daemon terminal never offers it.
    m_canSetUp = false;
    if (!m_model || !m_model->backend.isSsh() || !connection()) {
        m_setUpCheck.cancel();
        return;
    }
    QPointer<TerminalScreenModel> self(this);
    QPointer<ServerConnection> link(connection());
    m_setUpCheck.restart(m_model->info().id, "checking whether the daemon can run",
                         [self, link](TaskHandle) -> QCoro::Task<void> {
                             if (!link)
                                 co_return;
                             // Whether the daemon the app carries runs on the server, as the connection last learnt it.
                             const bool can = link->canRunDaemonHere.value_or(false);
                             // The screen may be gone by the time the task gets here, and only an
                             // answer that differs is worth a signal.
                             if (self && self->m_canSetUp != can) {
                                 self->m_canSetUp = can;
                                 Q_EMIT self->changed();
                             }
                         });
}

QString TerminalScreenModel::serverName() const
{
    if (!m_app)
        return {};
    const auto server = m_app->store().server(QUuid::fromString(m_serverID));
    return server ? server->name : QString();
}

QString TerminalScreenModel::title() const
{
    return m_model ? m_model->info().title : QString();
}

bool TerminalScreenModel::ended() const
{
    return m_model && m_model->info().isEnded();
}

QString TerminalScreenModel::endedText() const
{
    // The exit code is tested for being present, not for being zero, so a clean exit still reads
    // "Ended (exit 0)".
    if (!m_model || !m_model->info().exitCode)
        return tr("Ended");
    return tr("Ended (exit %1)").arg(*m_model->info().exitCode);
}

bool TerminalScreenModel::isShell() const
{
    return m_model && m_model->backend.isSsh();
}

bool TerminalScreenModel::showsSetUp() const
{
    // The offer needs a live shell, a positive check and a server that is still in the store,
    // because setUp() hands on that server's record.
    if (!isShell() || ended() || !m_canSetUp || !m_app)
        return false;
    return m_app->store().server(QUuid::fromString(m_serverID)).has_value();
}

QString TerminalScreenModel::problem() const
{
    return m_model ? m_model->problem().value_or(QString()) : QString();
}

void TerminalScreenModel::setConfirmingClose(bool value)
{
    if (m_confirmingClose == value)
        return;
    m_confirmingClose = value;
    Q_EMIT confirmingCloseChanged();
}

QString TerminalScreenModel::closeTitle() const
{
    return tr("Close “%1”?").arg(title());
}

QString TerminalScreenModel::closeMessage() const
{
    // A busy terminal may come without a program name, which is when the general wording is used.
    if (m_model && m_model->info().program)
        return tr("%1 is still running.").arg(*m_model->info().program);
    return tr("A program is still running in it.");
}

double TerminalScreenModel::fontSize() const
{
    return TerminalFontSize::shared().value();
}

void TerminalScreenModel::requestClose()
{
    // A busy state that is not known counts as idle, so such a terminal closes without a question,
    // as does an ended one.
    if (m_model && m_model->info().busy.value_or(false) && !ended())
        setConfirmingClose(true);
    else
        closeTerminal();
}

// The app's selection leaves the terminal at once, and the server is told afterwards in a task. If
// that fails, the selection is not put back.
void TerminalScreenModel::closeTerminal()
{
    setConfirmingClose(false);
    ServerConnection *c = connection();
    if (!c || !m_model)
        return;
    // The ID is copied so that the task needs neither this screen nor the model.
    const QString id = m_model->info().id;
    // Only a selection on this very terminal is cleared; one that rests on another terminal stays.
    const auto selection = m_app->terminalSelection();
    if (selection && selection->terminalID == id)
        m_app->setTerminalSelection(std::nullopt);
    QPointer<ServerConnection> link(c);
    startTask("closing a terminal", [link, id](TaskHandle) -> QCoro::Task<void> {
        if (!link)
            co_return;
        try {
            co_await link->closeTerminal(id);
        } catch (...) {
            // The terminal stays listed; its view stays until it goes.
            qCInfo(lcTerminal, "closing a terminal failed: %s", qUtf8Printable(errorText(std::current_exception())));
        }
    });
}

void TerminalScreenModel::rename(const QString &text)
{
    ServerConnection *c = connection();
    if (!c || !m_model)
        return;
    // A text of nothing but spaces is sent on as an empty title.
    const QString title = text.trimmed();
    const QString id = m_model->info().id;
    // Read now for the error text, since the task does not hold this screen.
    const QString name = serverName();
    QPointer<ServerConnection> link(c);
    QPointer<TerminalModel> model(m_model);
    startTask("renaming a terminal", [link, model, id, title, name](TaskHandle) -> QCoro::Task<void> {
        if (!link)
            co_return;
        try {
            co_await link->renameTerminal(id, title);
        } catch (...) {
            // The failure is put on the model, whose problemChanged brings it back to this
            // screen's problem line. A server without a name is passed as no name at all.
            if (model)
                model->setProblem(
                    describeConnectionError(std::current_exception(), name.isEmpty() ? std::nullopt : std::optional(name)));
        }
    });
}

// Replaces a shell on the same server in a fixed order: connect, open the new terminal, then close
// the old one. Each step waits for the one before, and the pointers needed next are tested again
// after each wait.
void TerminalScreenModel::reconnect()
{
    if (!m_app || !m_model)
        return;
    const auto server = m_app->store().server(QUuid::fromString(m_serverID));
    ServerConnection *c = connection();
    if (!server || !c)
        return;
    const QString ended = m_model->info().id;
    QPointer<AppModel> app(m_app);
    QPointer<ServerConnection> link(c);
    // A copy, so the task does not depend on the store's record while it waits.
    const Server record = *server;
    startTask("reconnecting a shell", [app, link, record, ended](TaskHandle) -> QCoro::Task<void> {
        if (!link || !app)
            co_return;
        co_await link->connect(false);
        if (!app)
            co_return;
        co_await app->newTerminal(record);
        if (!app || !link)
            co_return;
        // A selection that still rests on the old terminal keeps it from being closed, so it does
        // not vanish from under the person looking at it. With the selection elsewhere, or with
        // none, it is removed.
        const auto selection = app->terminalSelection();
        if (selection && selection->terminalID == ended)
            co_return;
        try {
            co_await link->closeTerminal(ended);
        } catch (...) {
            qCInfo(lcTerminal, "removing an ended shell failed: %s", qUtf8Printable(errorText(std::current_exception())));
        }
    });
}

void TerminalScreenModel::setUp()
{
    if (!m_app)
        return;
    // A server that is no longer in the store raises no request.
    if (const auto server = m_app->store().server(QUuid::fromString(m_serverID)))
        m_app->setSetUpRequest(*server);
}

void TerminalScreenModel::zoomIn()
{
    TerminalFontSize::shared().zoomIn();
}

void TerminalScreenModel::zoomOut()
{
    TerminalFontSize::shared().zoomOut();
}

void TerminalScreenModel::actualSize()
{
    TerminalFontSize::shared().actualSize();
}
