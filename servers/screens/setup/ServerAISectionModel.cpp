/*
 * Derives the state of the AI section from the current connection on each read, and keeps only the
 * problem text and three flags for open sheets or questions. Turning something on runs a coroutine
 * at once, while turning it off first raises a flag that the view answers. The coroutines catch
 * whatever the call throws and hand it to setProblem(), and a later success clears it. Without a
 * connection the getters fall back to fixed answers.
 */
#include "servers/screens/setup/ServerAISectionModel.h"

#include "app/model/AppModel.h"
#include "connection/ServerConnection.h"
#include "servers/ServerStore.h"

ServerAISectionModel::ServerAISectionModel(QObject *parent) : ServerSettingsSection(parent) {}

bool ServerAISectionModel::windowsOnly() const
{
    const ServerConnection *link = connection();
    return link && link->isWindowsWithoutAgents();
}

QString ServerAISectionModel::windowsText() const
{
    return tr("Agents on Windows are coming. Until then, Vantle gives you terminals, files and key management here.");
}

// False without a connection too, in which case footer() gives its "Off" text.
bool ServerAISectionModel::aiOn() const
{
    const ServerConnection *link = connection();
    return link && !link->aiOff();
}

// Empty unless AI is on and the hello carries sandbox details. An enabled sandbox of kind "abc"
// reads "Agents run in a sandbox (abc)"; without a kind the brackets are left out.
QString ServerAISectionModel::sandboxStatus() const
{
    const ServerConnection *link = connection();
    if (!link || link->aiOff() || !link->hello() || !link->hello()->host.agentSandbox)
        return {};
    // The checks above must come first: both the hello and its sandbox details are optional and
    // are dereferenced here.
    const auto &sandbox = *link->hello()->host.agentSandbox;
    if (sandbox.enabled)
        return tr("Agents run in a sandbox")
            + (sandbox.kind ? QStringLiteral(" (") + *sandbox.kind + QLatin1Char(')') : QString());
    if (sandbox.off.value_or(false))
        return tr("Agents run without a sandbox (turned off)");
    // Neither enabled nor reported as turned off, so no line claims one or the other.
    return {};
}

QString ServerAISectionModel::sandboxSymbol() const
{
    const ServerConnection *link = connection();
    // A missing connection, hello or sandbox entry counts as not enabled and gives the slashed
    // shield.
    const bool enabled = link && link->hello() && link->hello()->host.agentSandbox && link->hello()->host.agentSandbox->enabled;
    return enabled ? QStringLiteral("checkmark.shield") : QStringLiteral("shield.slash");
}

bool ServerAISectionModel::sandboxToggleShown() const
{
    const ServerConnection *link = connection();
    return link && !link->aiOff() && link->canSandbox();
}

// Follows the "off" setting, not whether a sandbox is in effect: with enabled false and off unset,
// the switch still shows on while sandboxSymbol() shows the slashed shield. Until the server has
// reported anything, it shows on as well.
bool ServerAISectionModel::sandboxOn() const
{
    const ServerConnection *link = connection();
    if (!link || !link->hello() || !link->hello()->host.agentSandbox)
        return true;
    return !link->hello()->host.agentSandbox->off.value_or(false);
}

bool ServerAISectionModel::removeShown() const
{
    const ServerConnection *link = connection();
    if (!link)
        return false;
    // While connected, removal is offered even with AI off. With no daemon found, it is offered
    // only as long as AI isn't off.
    return link->state().is(ServerConnection::State::Kind::connected)
        || (link->state().is(ServerConnection::State::Kind::noDaemon) && !link->aiOff());
}

QString ServerAISectionModel::footer() const
{
    if (!aiOn())
        return tr("Off: Vantle uses SSH and file transfer here, and nothing from this server is sent to a model provider.");
    QString text = tr("On: agents such as Claude and Codex work here. What they read goes to their model provider.");
    if (const ServerConnection *link = connection(); link && link->isWindows())
        text += tr(" On Windows, they run while you're signed in to this PC, and without a sandbox for now.");
    return text;
}

// Emits only on a real change, so a view that writes the same value back causes no further signal.
void ServerAISectionModel::setConfirmingOff(bool value)
{
    if (m_confirmingOff == value)
        return;
    m_confirmingOff = value;
    Q_EMIT changed();
}

void ServerAISectionModel::setRemoving(bool value)
{
    if (m_removing == value)
        return;
    m_removing = value;
    Q_EMIT changed();
}

void ServerAISectionModel::setConfirmingNoSandbox(bool value)
{
    if (m_confirmingNoSandbox == value)
        return;
    m_confirmingNoSandbox = value;
    Q_EMIT changed();
}

QString ServerAISectionModel::sandboxQuestion() const
{
    return tr("Run agents without the sandbox on ") + serverName() + QLatin1Char('?');
}

QString ServerAISectionModel::sandboxQuestionMessage() const
{
    return tr("They'll be able to read and change anything your account can, including Vantle's settings and the API keys on "
              "this server, and Hide SSH keys from agents won't apply.");
}

void ServerAISectionModel::setProblem(std::optional<QString> value)
{
    if (m_problem == value)
        return;
    m_problem = std::move(value);
    Q_EMIT changed();
}

// Asking for off changes nothing on the server; it only opens the sheet. aiOn() keeps its value
// until the connection itself reports AI as off.
void ServerAISectionModel::setAIOn(bool on)
{
    if (!on) {
        setConfirmingOff(true);
        return;
    }
    run("turning a server's agents on", [](QPointer<ServerSettingsSection> self) -> QCoro::Task<void> {
        if (auto *section = qobject_cast<ServerAISectionModel *>(self.data()))
            co_await section->turnOnAI();
    });
}

QCoro::Task<void> ServerAISectionModel::turnOnAI()
{
    const auto record = server();
    if (!record || !app())
        co_return;
    // The section may be gone when the call returns, so the result is stored only if this pointer
    // still holds.
    QPointer<ServerAISectionModel> self(this);
    std::exception_ptr failure;
    try {
        co_await app()->setAI(*record);
    } catch (...) {
        failure = std::current_exception();
    }
    // Success passes an empty value, which removes the text of an earlier failure.
    if (self)
        setProblem(failure ? std::optional(describe(failure)) : std::nullopt);
}

void ServerAISectionModel::setSandboxOn(bool on)
{
    if (!on) {
        setConfirmingNoSandbox(true);
        return;
    }
    run("turning a server's sandbox on", [](QPointer<ServerSettingsSection> self) -> QCoro::Task<void> {
        if (auto *section = qobject_cast<ServerAISectionModel *>(self.data()))
            co_await section->switchSandbox(true);
    });
}

// Reached from the question that setSandboxOn(false) opens. The question is closed before the
// request starts, so it doesn't stay up during the wait.
void ServerAISectionModel::turnOffSandbox()
{
    setConfirmingNoSandbox(false);
    run("turning a server's sandbox off", [](QPointer<ServerSettingsSection> self) -> QCoro::Task<void> {
        if (auto *section = qobject_cast<ServerAISectionModel *>(self.data()))
            co_await section->switchSandbox(false);
    });
}

// Serves both directions of the switch. Without a connection it returns early and leaves any
// earlier problem text in place.
QCoro::Task<void> ServerAISectionModel::switchSandbox(bool enabled)
{
    ServerConnection *link = connection();
    if (!link)
        co_return;
    QPointer<ServerAISectionModel> self(this);
    std::exception_ptr failure;
    try {
        co_await link->setSandbox(enabled);
    } catch (...) {
        failure = std::current_exception();
    }
    if (self)
        setProblem(failure ? std::optional(describe(failure)) : std::nullopt);
}

// The turn-off flag is cleared before the removal flag is set, so listeners to changed don't see
// both sheets asked for at once.
void ServerAISectionModel::alsoRemove()
{
    setConfirmingOff(false);
    setRemoving(true);
}
