#pragma once

// The sheet that creates a port forward or changes a saved one, over its own copy of the forward:
// nothing reaches the store until Start or Done. While the person types, the two ports stay equal
// until they are made to differ, and the name follows the port until a name is typed. It edits
// what the app model's editingForward names, read when the sheet opens.

#include "forwards/SavedForward.h"

#include <QObject>
#include <QPointer>
#include <QVariantList>

class AppModel;
Q_MOC_INCLUDE("app/model/AppModel.h")

class ForwardEditorModel : public QObject {
    Q_OBJECT
    // Setting it reads the app model's editingForward and starts from a fresh copy.
    Q_PROPERTY(AppModel *app READ app WRITE setApp NOTIFY appChanged)
    // False when there is nothing to edit (the forward went, or there is no server).
    Q_PROPERTY(bool available READ available NOTIFY changed)
    Q_PROPERTY(bool isNew READ isNew NOTIFY changed)
    Q_PROPERTY(QString sheetTitle READ sheetTitle NOTIFY changed)
    Q_PROPERTY(QString confirmTitle READ confirmTitle NOTIFY changed)
    Q_PROPERTY(bool canSave READ canSave NOTIFY changed)
    Q_PROPERTY(bool showsServerPicker READ showsServerPicker NOTIFY changed)
    // [{id, name}] of every saved server, in the store's order.
    Q_PROPERTY(QVariantList servers READ servers NOTIFY changed)
    Q_PROPERTY(int serverIndex READ serverIndex NOTIFY changed)
    Q_PROPERTY(QString serverName READ serverName NOTIFY changed)
    // [{kind, title, explanation, chosen}] for local, dynamic and remote.
    Q_PROPERTY(QVariantList kinds READ kinds NOTIFY changed)
    Q_PROPERTY(QString kind READ kind NOTIFY changed)
    // [{label, value, target, links}]: one or two rows.
    Q_PROPERTY(QVariantList portRows READ portRows NOTIFY changed)
    Q_PROPERTY(bool allowOthers READ allowOthers NOTIFY changed)
    Q_PROPERTY(QString allowOthersLabel READ allowOthersLabel NOTIFY changed)
    Q_PROPERTY(QString routeLine READ routeLine NOTIFY changed)
    Q_PROPERTY(bool showsAdvanced READ showsAdvanced NOTIFY changed)
    Q_PROPERTY(bool advanced READ advanced WRITE setAdvanced NOTIFY changed)
    Q_PROPERTY(QString thisMachineChoice READ thisMachineChoice NOTIFY changed)
    Q_PROPERTY(QString otherMachineChoice READ otherMachineChoice NOTIFY changed)
    Q_PROPERTY(bool connectsToThisMachine READ connectsToThisMachine NOTIFY changed)
    Q_PROPERTY(QString machine READ machine NOTIFY changed)
    Q_PROPERTY(QString name READ name NOTIFY changed)
    Q_PROPERTY(QString namePrompt READ namePrompt NOTIFY changed)
    Q_PROPERTY(bool startAutomatically READ startAutomatically NOTIFY changed)

public:
    explicit ForwardEditorModel(QObject *parent = nullptr);

    AppModel *app() const { return m_app; }
    void setApp(AppModel *app);

    bool available() const { return m_available; }
    bool isNew() const { return m_isNew; }
    QString sheetTitle() const;
    QString confirmTitle() const;
    bool canSave() const;
    bool showsServerPicker() const;
    QVariantList servers() const;
    int serverIndex() const;
    QString serverName() const;
    QVariantList kinds() const;
    QString kind() const { return SavedForward::kindText(m_forward.kind); }
    QVariantList portRows() const;
    bool allowOthers() const { return m_forward.listenHost == QLatin1String("0.0.0.0"); }
    QString allowOthersLabel() const;
    QString routeLine() const;
    bool showsAdvanced() const { return m_forward.kind != SavedForward::Kind::dynamic; }
    bool advanced() const { return m_advanced; }
    void setAdvanced(bool expanded);
    QString thisMachineChoice() const;
    QString otherMachineChoice() const;
    bool connectsToThisMachine() const;
    QString machine() const { return m_forward.targetHost; }
    QString name() const { return m_forward.name; }
    QString namePrompt() const;
    bool startAutomatically() const { return m_forward.startAutomatically; }
    const SavedForward &forward() const { return m_forward; }
    bool portsLinked() const { return m_portsLinked; }
    bool nameTyped() const { return m_nameTyped; }

    // Starts over from a forward (the sheet opening).
    void begin(const SavedForward &forward, bool isNew);

    Q_INVOKABLE void chooseServer(int index);
    // "local", "dynamic" or "remote".
    Q_INVOKABLE void choose(const QString &kind);
    void choose(SavedForward::Kind kind);
    // A typed port for row `row` of portRows; text that is not a whole number is not taken
    // (false).
    Q_INVOKABLE bool typePort(int row, const QString &text);
    void setPort(qint64 value, bool target, bool linking);
    Q_INVOKABLE void setAllowOthers(bool on);
    Q_INVOKABLE void chooseThisMachine(bool thisMachine);
    Q_INVOKABLE void setMachine(const QString &host);
    Q_INVOKABLE void setName(const QString &name);
    Q_INVOKABLE void setStartAutomatically(bool on);
    // Stores the forward and closes the sheet; then a new forward is selected and started, and an
    // edited forward that was on starts again with its changes.
    Q_INVOKABLE void save();
    Q_INVOKABLE void cancel();

Q_SIGNALS:
    void appChanged();
    void changed();

private:
    void read();

    QPointer<AppModel> m_app;
    QMetaObject::Connection m_storeLink;
    QMetaObject::Connection m_editingLink;
    // The identity of what is edited: another one starts a fresh editor.
    QString m_identity;
    SavedForward m_forward;
    bool m_available = false;
    bool m_isNew = false;
    bool m_nameTyped = false;
    bool m_portsLinked = false;
    bool m_advanced = false;
};
