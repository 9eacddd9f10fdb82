#pragma once

// The model control of one chat: the name of its current model (or agent) beside the agent's
// letters, the model menu while it is open, and the order of the two key sheets the menu asks for.

#include "agents/AddApiKeyForm.h"
#include "agents/KeyProviders.h"
#include "agents/UseWhichKey.h"
#include "chat/controls/ModelMenu.h"

#include <QObject>
#include <QPointer>
#include <QString>

#include <memory>

class ControlsServer;
class SessionModel;

class ModelControlModel : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString title READ title NOTIFY changed)
    Q_PROPERTY(QString letters READ letters NOTIFY changed)
    Q_PROPERTY(ModelMenu *menu READ menu NOTIFY menuChanged)
    // The providers (API-key variable names) whose choose-key or add-key sheet is up; empty for none.
    Q_PROPERTY(QString choosingKey READ choosingKey NOTIFY sheetsChanged)
    Q_PROPERTY(QString addingKey READ addingKey NOTIFY sheetsChanged)
    // The choose-key list while that sheet is up (and while it closes); null otherwise.
    Q_PROPERTY(UseWhichKey *chooser READ chooser NOTIFY sheetsChanged)
    // The add-key form while that sheet is up (and while it closes); null otherwise.
    Q_PROPERTY(AddApiKeyForm *adder READ adder NOTIFY sheetsChanged)

public:
    ModelControlModel(SessionModel *model, ControlsServer *server, QObject *parent = nullptr);
    ~ModelControlModel() override;

    // The current model's label, else the model chosen and not yet confirmed, else the agent's name.
    QString title() const;
    QString letters() const;
    ModelMenu *menu() const { return m_menu.get(); }
    QString choosingKey() const { return m_choosingKey ? m_choosingKey->envName : QString(); }
    QString addingKey() const { return m_addingKey ? m_addingKey->envName : QString(); }
    UseWhichKey *chooser() const { return m_chooser; }
    AddApiKeyForm *adder() const { return m_adder; }
    // The server's name in the chooser's footer: the saved server's, else "this server".
    QString serverName() const;

    // A fresh menu for this opening, loading the other agents' models.
    Q_INVOKABLE ModelMenu *openMenu();
    Q_INVOKABLE void closeMenu();

    // The choose-key sheet asked for a new key: the add-key sheet follows once the chooser is gone.
    Q_INVOKABLE void chooserAddsNew();
    // The choose-key sheet has gone, by any path; the add-key sheet it asked for opens now.
    Q_INVOKABLE void chooserDismissed();
    Q_INVOKABLE void adderDismissed();

Q_SIGNALS:
    void changed();
    void menuChanged();
    void sheetsChanged();
    // The popover closes.
    void closePopover();
    void switchAgent(const QString &agent, const QString &optionID, const QString &value, const QString &modelName);

private:
    void startChoosing(const KeyProvider &provider);
    void startAdding(const KeyProvider &provider);
    // The chat uses the key, in a task that is not awaited.
    void useKey(const ApiKey &key);

    QPointer<SessionModel> m_model;
    QPointer<ControlsServer> m_server;
    std::unique_ptr<ModelMenu, void (*)(ModelMenu *)> m_menu;
    std::optional<KeyProvider> m_choosingKey;
    std::optional<KeyProvider> m_addingKey;
    std::optional<KeyProvider> m_addAfterChoosing;
    QPointer<UseWhichKey> m_chooser;
    QPointer<AddApiKeyForm> m_adder;
};
