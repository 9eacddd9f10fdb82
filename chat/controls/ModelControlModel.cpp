#include "chat/controls/ModelControlModel.h"

#include "agents/AgentDisplayName.h"
#include "chat/controls/ControlsServer.h"
#include "chat/controls/ModelGroups.h"
#include "chat/session/SessionModel.h"

namespace {

void dropMenu(ModelMenu *menu)
{
    if (menu)
        menu->deleteLater();
}

} // namespace

ModelControlModel::ModelControlModel(SessionModel *model, ControlsServer *server, QObject *parent)
    : QObject(parent), m_model(model), m_server(server), m_menu(nullptr, &dropMenu)
{
    if (model) {
        connect(model, &SessionModel::infoChanged, this, &ModelControlModel::changed);
        connect(model, &SessionModel::pendingModelNameChanged, this, &ModelControlModel::changed);
    }
}

ModelControlModel::~ModelControlModel() = default;

QString ModelControlModel::title() const
{
    if (!m_model)
        return QString();
    const SessionInfo &info = m_model->info();
    const auto option = info.option(QStringLiteral("model"));
    if (const auto choice = option ? option->currentChoice() : std::nullopt)
        return ModelGroups::label(*choice);
    if (m_model->pendingModelName())
        return *m_model->pendingModelName();
    return agentDisplayName(info.agent);
}

QString ModelControlModel::letters() const
{
    return m_model ? agentLetters(m_model->info().agent) : QString();
}

ModelMenu *ModelControlModel::openMenu()
{
    m_menu.reset(new ModelMenu(m_model, m_server, false));
    ModelMenu *menu = m_menu.get();
    connect(menu, &ModelMenu::done, this, &ModelControlModel::closePopover);
    connect(menu, &ModelMenu::switchAgent, this,
            [this](const QString &agent, const QString &optionID, const QString &value, const QString &modelName) {
                Q_EMIT closePopover();
                Q_EMIT switchAgent(agent, optionID, value, modelName);
            });
    connect(menu, &ModelMenu::addKey, this, [this](const QString &envName) {
        Q_EMIT closePopover();
        m_addingKey = envName;
        Q_EMIT sheetsChanged();
    });
    connect(menu, &ModelMenu::chooseKey, this, [this](const QString &envName) {
        Q_EMIT closePopover();
        m_choosingKey = envName;
        Q_EMIT sheetsChanged();
    });
    Q_EMIT menuChanged();
    menu->start();
    return menu;
}

void ModelControlModel::closeMenu()
{
    if (!m_menu)
        return;
    m_menu.reset();
    Q_EMIT menuChanged();
}

void ModelControlModel::chooserAddsNew()
{
    m_addAfterChoosing = m_choosingKey;
    m_choosingKey.clear();
    Q_EMIT sheetsChanged();
}

void ModelControlModel::chooserDismissed()
{
    m_choosingKey.clear();
    m_addingKey = m_addAfterChoosing;
    m_addAfterChoosing.clear();
    Q_EMIT sheetsChanged();
}

void ModelControlModel::adderDismissed()
{
    m_addingKey.clear();
    Q_EMIT sheetsChanged();
}
