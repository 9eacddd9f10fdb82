/*
 * Presents a session's permission mode to QML and turns a picked row into an action. The mode
 * isn't cached: the getters ask the session on each call, and its infoChanged is passed on as
 * changed so that bindings read again. A choice ends in a confirmation signal, in nothing, or in a
 * task that sends the mode.
 */
#include "chat/controls/PermissionsControlModel.h"

#include "chat/controls/PermissionChoices.h"
#include "chat/session/SessionModel.h"
#include "core/TaskHandle.h"

#include <QVariantMap>

namespace {

Permissions currentOf(const SessionModel *model)
{
    // A null session, or one destroyed since, reads as no recorded mode.
    return PermissionChoices::current(model ? model->info().permissions : std::nullopt);
}

} // namespace

PermissionsControlModel::PermissionsControlModel(SessionModel *model, QObject *parent) : QObject(parent), m_model(model)
{
    if (model)
        connect(model, &SessionModel::infoChanged, this, &PermissionsControlModel::changed);
}

QString PermissionsControlModel::title() const
{
    return PermissionChoices::mode(currentOf(m_model)).title;
}

QString PermissionsControlModel::symbol() const
{
    return PermissionChoices::mode(currentOf(m_model)).symbol;
}

QString PermissionsControlModel::tooltip() const
{
    return PermissionChoices::tooltip(currentOf(m_model));
}

QVariantList PermissionsControlModel::rows() const
{
    const Permissions current = currentOf(m_model);
    QVariantList out;
    for (const auto &mode : PermissionChoices::modes())
        out.append(QVariantMap{
            {"title", mode.title}, {"detail", mode.description}, {"symbol", mode.symbol}, {"selected", mode.mode == current}});
    return out;
}

void PermissionsControlModel::choose(int index)
{
    const auto &modes = PermissionChoices::modes();
    // The index counts in modes() order, the order rows() lists them in, so the two must stay in
    // step.
    if (index < 0 || index >= modes.size() || !m_model)
        return;
    const Permissions chosen = modes.at(index).mode;
    switch (PermissionChoices::choose(currentOf(m_model), chosen)) {
    case PermissionChoices::Outcome::confirmFullAccess:
        Q_EMIT confirmFullAccess();
        return;
    case PermissionChoices::Outcome::nothing:
        return;
    case PermissionChoices::Outcome::send:
        break;
    }
    // The task captures its own guarded pointer and not this, so it doesn't depend on the control
    // still existing when it runs.
    QPointer<SessionModel> model = m_model;
    startTask("permissions choice", [model, chosen](TaskHandle) -> QCoro::Task<void> {
        if (model)
            co_await model->setPermissions(chosen);
    });
}
