/*
 * Builds the models of the individual controls for one chat, passes some of their requests on to
 * the host, and works out the key or provider notice itself. The notice draws on the session's
 * info and on the server's agents and key labels, so a change in either emits changed. A custom
 * provider takes precedence over the chat's keys.
 */
#include "chat/controls/ControlsRowModel.h"

#include "chat/controls/ChoiceNoteModel.h"
#include "chat/controls/ContextControlModel.h"
#include "chat/controls/ControlsServer.h"
#include "chat/controls/DraftModel.h"
#include "chat/controls/EffortControlModel.h"
#include "chat/controls/GoalControlModel.h"
#include "chat/controls/ModelControlModel.h"
#include "chat/controls/PermissionsControlModel.h"
#include "chat/session/SessionModel.h"

#include <QCoreApplication>

// Each control model gets this row as its parent, so Qt deletes them with it and the raw pointers
// hold for the row's life.
ControlsRowModel::ControlsRowModel(SessionModel *model, ControlsServer *server, Defaults *defaults, QObject *parent)
    : QObject(parent),
      m_model(model),
      m_server(server),
      m_permissions(new PermissionsControlModel(model, this)),
      m_goal(new GoalControlModel(model, defaults, this)),
      m_modelControl(new ModelControlModel(model, server, this)),
      m_effort(new EffortControlModel(model, this)),
      m_context(new ContextControlModel(model, server, this)),
      m_note(new ChoiceNoteModel(model, this)),
      m_draft(new DraftModel(model, server, this))
{
    // Signals are passed through unchanged, so a host can listen to the row without knowing the
    // single controls.
    connect(m_permissions, &PermissionsControlModel::confirmFullAccess, this, &ControlsRowModel::confirmFullAccess);
    connect(m_modelControl, &ModelControlModel::switchAgent, this, &ControlsRowModel::switchAgent);
    if (model)
        connect(model, &SessionModel::infoChanged, this, &ControlsRowModel::changed);
    if (server)
        connect(server, &ControlsServer::changed, this, &ControlsRowModel::changed);
}

ControlsRowModel::~ControlsRowModel() = default;

bool ControlsRowModel::customProvider() const
{
    if (!m_model || !m_server)
        return false;
    // An agent that is not listed counts as having no custom provider. With an empty list the
    // notice therefore shows the key label first, and is read again when the server signals a
    // change.
    for (const AgentInfo &agent : m_server->agents()) {
        if (agent.id == m_model->info().agent)
            return agent.provider.has_value();
    }
    return false;
}

std::optional<QString> ControlsRowModel::chatKeyLabel(const QMap<QString, QString> &keys,
                                                      const std::function<std::optional<QString>(const QString &)> &label)
{
    // Needed before first(), which must not be called on an empty map.
    if (keys.isEmpty())
        return std::nullopt;
    // QMap is sorted by key, so with entries under "B" and "A" the value under "A" decides the
    // label.
    const QString &reference = keys.first();
    if (reference.startsWith(QLatin1String("plan:"))) {
        // Five is the length of "plan:", so "plan:claude" leaves "claude".
        const QString plan = reference.mid(5);
        if (plan == QLatin1String("chatgpt"))
            return QStringLiteral("ChatGPT plan");
        if (plan == QLatin1String("claude"))
            return QStringLiteral("Claude plan");
        return QCoreApplication::translate("ControlsRow", "Your plan");
    }
    // The function itself may be empty, and calling it then would throw; that case and an unknown
    // key both end in "Other key".
    if (const auto known = label ? label(reference) : std::nullopt)
        return known;
    return QCoreApplication::translate("ControlsRow", "Other key");
}

QString ControlsRowModel::keyNotice() const
{
    if (!m_model)
        return QString();
    if (customProvider())
        return QCoreApplication::translate("ControlsRow", "Custom Provider");
    QPointer<ControlsServer> server = m_server;
    // Absent keys are treated like an empty map, which gives no label and so an empty notice.
    const auto label = chatKeyLabel(
        m_model->info().keys.value_or(QMap<QString, QString>()),
        [server](const QString &fingerprint) { return server ? server->keyLabel(fingerprint) : std::nullopt; });
    return label.value_or(QString());
}

QString ControlsRowModel::keyNoticeTooltip() const
{
    if (customProvider())
        return QCoreApplication::translate("ControlsRow", "This chat goes through the server's Custom Provider");
    // Asks keyNotice again, so the tooltip is empty exactly when the title is.
    return keyNotice().isEmpty() ? QString() : QCoreApplication::translate("ControlsRow", "This chat's API key");
}
