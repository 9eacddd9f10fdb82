/*
 * Derives the control's title and letters from the session, owns the open menu, and runs the
 * choose-key and add-key sheets in turn. A request from the menu first closes the popover, then
 * passes on a switch of agent or starts a sheet. An optional provider says whether a sheet is up,
 * while the sheet's object stays until the matching dismissed call, so that it can still be drawn
 * as it closes. A key from either sheet ends in useKey.
 */
#include "chat/controls/ModelControlModel.h"

#include "agents/AgentDisplayName.h"
#include "chat/controls/ControlsServer.h"
#include "chat/controls/ModelGroups.h"
#include "chat/session/SessionModel.h"
#include "core/TaskHandle.h"

namespace {

// The delete waits for the event loop: the menu's own signals ask for the popover to close, and
// deleting it directly from such a handler would destroy the sender in mid-call.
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

// m_menu only posts its delete here; the QObject base then deletes the menu as a child, which also
// removes the posted event, so the menu is deleted once.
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
    // Parented, so that QML, to which the menu is returned, does not take it as its own to collect
    // while the control still holds it.
    m_menu.reset(new ModelMenu(m_model, m_server, false, this));
    ModelMenu *menu = m_menu.get();
    connect(menu, &ModelMenu::done, this, &ModelControlModel::closePopover);
    connect(menu, &ModelMenu::switchAgent, this,
            [this](const QString &agent, const QString &optionID, const QString &value, const QString &modelName) {
                Q_EMIT closePopover();
                Q_EMIT switchAgent(agent, optionID, value, modelName);
            });
    connect(menu, &ModelMenu::addKey, this, [this](const QString &envName, const QString &name) {
        Q_EMIT closePopover();
        startAdding(KeyProvider{envName, name});
    });
    connect(menu, &ModelMenu::chooseKey, this, [this](const QString &envName, const QString &name) {
        Q_EMIT closePopover();
        startChoosing(KeyProvider{envName, name});
    });
    // The view learns of the new menu before loading begins to change its rows.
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

QString ModelControlModel::serverName() const
{
    const auto name = m_server ? m_server->serverName() : std::nullopt;
    return name ? *name : tr("this server");
}

void ModelControlModel::startChoosing(const KeyProvider &provider)
{
    if (m_chooser)
        m_chooser->deleteLater();
    m_choosingKey = provider;
    m_chooser = new UseWhichKey(m_server ? m_server->keyLibrary() : nullptr, provider, serverName(), this);
    // Only the provider is cleared here; m_chooser stays set for the closing sheet until
    // chooserDismissed drops it.
    connect(m_chooser, &UseWhichKey::used, this, [this](const ApiKey &key) {
        m_choosingKey.reset();
        Q_EMIT sheetsChanged();
        useKey(key);
    });
    connect(m_chooser, &UseWhichKey::addNewRequested, this, &ModelControlModel::chooserAddsNew);
    connect(m_chooser, &UseWhichKey::cancelled, this, [this] {
        m_choosingKey.reset();
        Q_EMIT sheetsChanged();
    });
    Q_EMIT sheetsChanged();
}

void ModelControlModel::startAdding(const KeyProvider &provider)
{
    if (m_adder)
        m_adder->deleteLater();
    m_addingKey = provider;
    m_adder = new AddApiKeyForm(m_server ? m_server->keyLibrary() : nullptr, provider, this);
    // A key that was added does not take the sheet down by itself; that happens on finished.
    connect(m_adder, &AddApiKeyForm::added, this, &ModelControlModel::useKey);
    connect(m_adder, &AddApiKeyForm::finished, this, [this] {
        m_addingKey.reset();
        Q_EMIT sheetsChanged();
    });
    Q_EMIT sheetsChanged();
}

void ModelControlModel::useKey(const ApiKey &key)
{
    // The task holds copies and no pointer to this control, so it can outlive both the control and
    // the sheet that sent the key. If the session goes first, nothing is done.
    QPointer<SessionModel> model = m_model;
    startTask("using an API key from the model control", [model, key](TaskHandle) -> QCoro::Task<void> {
        if (model)
            co_await model->useApiKey(key, {});
    });
}

void ModelControlModel::chooserAddsNew()
{
    // Remembered before the reset, and opened only by chooserDismissed, so that the two sheets are
    // not up together.
    m_addAfterChoosing = m_choosingKey;
    m_choosingKey.reset();
    Q_EMIT sheetsChanged();
}

void ModelControlModel::chooserDismissed()
{
    m_choosingKey.reset();
    if (m_chooser)
        m_chooser->deleteLater();
    m_chooser = nullptr;
    // Taken out and cleared in one step, or a later dismissal would open the add-key sheet again.
    // startAdding emits sheetsChanged itself.
    const auto next = std::exchange(m_addAfterChoosing, std::nullopt);
    if (next)
        startAdding(*next);
    else
        Q_EMIT sheetsChanged();
}

void ModelControlModel::adderDismissed()
{
    m_addingKey.reset();
    if (m_adder)
        m_adder->deleteLater();
    m_adder = nullptr;
    Q_EMIT sheetsChanged();
}
