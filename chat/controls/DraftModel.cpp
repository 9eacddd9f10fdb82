/*
 * Presents what a draft still needs as strings for the banner, and carries out the banner's
 * button. Each getter runs the requirement check anew, so the answers follow the current session
 * and server, and the changed signal tells bindings to read them again. For a missing setup the
 * model only emits a request; the host shows the sheet and calls setUpDismissed when it goes away.
 */
#include "chat/controls/DraftModel.h"

#include "chat/controls/ControlsServer.h"
#include "chat/session/SessionModel.h"
#include "core/TaskHandle.h"

#include <QCoreApplication>

DraftModel::DraftModel(SessionModel *model, ControlsServer *server, QObject *parent)
    : QObject(parent), m_model(model), m_server(server)
{
    if (model) {
        connect(model, &SessionModel::infoChanged, this, &DraftModel::changed);
        connect(model, &SessionModel::isDraftChanged, this, &DraftModel::changed);
    }
    if (server)
        connect(server, &ControlsServer::changed, this, &DraftModel::changed);
}

std::optional<DraftRequirement> DraftModel::check() const
{
    // Without a session or server there is nothing to check, and the result looks the same as for
    // a draft that may send.
    if (!m_model || !m_server)
        return std::nullopt;
    return DraftRequirement::check(*m_server, *m_model);
}

QString DraftModel::requirement() const
{
    // Indexed by the numeric value of the kind, so the order must match the enumerators of
    // DraftRequirement::Kind, and a new kind needs its name here at the same position.
    static const char *const kinds[] = {"unreachable", "credential", "notReady", "unsupported", "aiOff", "connecting", "setUp"};
    const auto found = check();
    return found ? QString::fromLatin1(kinds[int(found->kind)]) : QString();
}

bool DraftModel::showsBanner() const
{
    const auto found = check();
    // A credential requirement has no message text, so its banner would be blank.
    return found && found->kind != DraftRequirement::Kind::credential && m_server && m_server->serverName();
}

QString DraftModel::symbol() const
{
    const auto found = check();
    return found ? found->symbol() : QString();
}

QString DraftModel::message() const
{
    const auto found = check();
    return found ? found->message(serverName()) : QString();
}

QString DraftModel::button() const
{
    const auto found = check();
    // The same login flag picks the action in act(), which keeps the label and what the click does
    // in step.
    return found ? found->button(m_server && m_server->needsLogin()) : QString();
}

QString DraftModel::serverName() const
{
    return m_server ? m_server->serverName().value_or(QString()) : QString();
}

QString DraftModel::folderLabel() const
{
    return folderLabel(m_model ? m_model->info().cwd : QString());
}

void DraftModel::act()
{
    // Checked again at the click, because the state may have changed since the button was drawn;
    // if nothing is needed any more, nothing happens.
    const auto found = check();
    if (!found || !m_server)
        return;
    switch (found->kind) {
    case DraftRequirement::Kind::unreachable:
        if (m_server->needsLogin())
            m_server->requestLogIn();
        else
            m_server->tryAgain();
        return;
    case DraftRequirement::Kind::aiOff:
        m_server->turnOnAI();
        return;
    case DraftRequirement::Kind::setUp:
        Q_EMIT setUpRequested(m_model ? m_model->info().agent : QString());
        return;
    // These are the kinds for which the requirement returns an empty button text.
    default:
        return;
    }
}

void DraftModel::setUpDismissed()
{
    QPointer<SessionModel> model = m_model;
    startTask("draft refill", [model](TaskHandle) -> QCoro::Task<void> {
        if (model)
            co_await model->prepareDraft();
    });
}

QString DraftModel::folderLabel(const QString &cwd)
{
    return cwd.isEmpty() ? QCoreApplication::translate("DraftTitle", "Home folder") : cwd;
}

std::optional<QString> DraftModel::preview(const QString &composerText, bool showingDraft)
{
    const QString trimmed = composerText.trimmed();
    // Text of spaces only trims to nothing and gives no preview, while "  hi " gives "hi".
    if (showingDraft || trimmed.isEmpty())
        return std::nullopt;
    return trimmed;
}
