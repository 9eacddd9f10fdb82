#pragma once

// The row of controls beside one chat's composer: permissions, goal, model, effort, the key or
// provider notice and context use, with the note line and what a draft still needs. The composer places
// the row and hands it its chat; each control's state sits in a model of its own.

#include "chat/controls/ChoiceNoteModel.h"
#include "chat/controls/ContextControlModel.h"
#include "chat/controls/DraftModel.h"
#include "chat/controls/EffortControlModel.h"
#include "chat/controls/GoalControlModel.h"
#include "chat/controls/ModelControlModel.h"
#include "chat/controls/PermissionsControlModel.h"

#include <QObject>
#include <QPointer>
#include <QMap>
#include <QString>

#include <functional>
#include <optional>

class ControlsServer;
class Defaults;
class SessionModel;

class ControlsRowModel : public QObject {
    Q_OBJECT
    Q_PROPERTY(PermissionsControlModel *permissions READ permissions CONSTANT)
    Q_PROPERTY(GoalControlModel *goal READ goal CONSTANT)
    Q_PROPERTY(ModelControlModel *modelControl READ modelControl CONSTANT)
    Q_PROPERTY(EffortControlModel *effort READ effort CONSTANT)
    Q_PROPERTY(ContextControlModel *context READ context CONSTANT)
    Q_PROPERTY(ChoiceNoteModel *note READ note CONSTANT)
    Q_PROPERTY(DraftModel *draft READ draft CONSTANT)
    // The key-or-provider notice: its title ("" when it shows nothing) and tooltip.
    Q_PROPERTY(QString keyNotice READ keyNotice NOTIFY changed)
    Q_PROPERTY(QString keyNoticeTooltip READ keyNoticeTooltip NOTIFY changed)

public:
    // `defaults` keeps the goal options; the app's shared defaults when none is given.
    ControlsRowModel(SessionModel *model, ControlsServer *server, Defaults *defaults = nullptr, QObject *parent = nullptr);
    ~ControlsRowModel() override;

    PermissionsControlModel *permissions() const { return m_permissions; }
    GoalControlModel *goal() const { return m_goal; }
    ModelControlModel *modelControl() const { return m_modelControl; }
    EffortControlModel *effort() const { return m_effort; }
    ContextControlModel *context() const { return m_context; }
    ChoiceNoteModel *note() const { return m_note; }
    DraftModel *draft() const { return m_draft; }

    QString keyNotice() const;
    QString keyNoticeTooltip() const;
    // The notice was clicked.
    Q_INVOKABLE void openKeySettings() { Q_EMIT openSettings(); }

    // The label of a chat's keys: a plan as "ChatGPT plan", "Claude plan" or "Your plan", an API
    // key by the user's label for it, any other key "Other key"; none without keys.
    static std::optional<QString> chatKeyLabel(const QMap<QString, QString> &keys,
                                               const std::function<std::optional<QString>(const QString &)> &label);

Q_SIGNALS:
    void changed();
    // Ask the person to confirm full access.
    void confirmFullAccess();
    // Switch the chat to another agent's model.
    void switchAgent(const QString &agent, const QString &optionID, const QString &value, const QString &modelName);
    // Open the chat's settings.
    void openSettings();

private:
    bool customProvider() const;

    QPointer<SessionModel> m_model;
    QPointer<ControlsServer> m_server;
    PermissionsControlModel *m_permissions;
    GoalControlModel *m_goal;
    ModelControlModel *m_modelControl;
    EffortControlModel *m_effort;
    ContextControlModel *m_context;
    ChoiceNoteModel *m_note;
    DraftModel *m_draft;
};
