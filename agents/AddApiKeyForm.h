#pragma once

// The add-key sheet's form: the pasted key, its name, the provider it is for and whether it
// becomes that provider's default. The provider follows what is picked and the key's prefix; the
// name and the default choice follow the provider. "Add" puts the key in the library.

#include "agents/ApiKey.h"
#include "agents/KeyProviders.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariantList>

#include <optional>

class ApiKeyLibrary;

class AddApiKeyForm : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString value READ value WRITE setValue NOTIFY changed)
    Q_PROPERTY(QString label READ label WRITE setLabel NOTIFY changed)
    Q_PROPERTY(bool makeDefault READ makeDefault WRITE setMakeDefault NOTIFY changed)
    Q_PROPERTY(QString problem READ problemText NOTIFY changed)
    // The resolved provider's index in `providers`.
    Q_PROPERTY(int providerIndex READ providerIndex NOTIFY changed)
    // {envName, name} of every known provider, in order.
    Q_PROPERTY(QVariantList providers READ providerList CONSTANT)
    Q_PROPERTY(QString pickerTitle READ pickerTitle NOTIFY changed)
    Q_PROPERTY(QString namePrompt READ namePrompt NOTIFY changed)
    Q_PROPERTY(bool canAdd READ canAdd NOTIFY changed)

public:
    AddApiKeyForm(ApiKeyLibrary *library, std::optional<KeyProvider> preset, QObject *parent = nullptr);

    // A provider's automatic name: "<provider> key".
    static QString automaticName(const KeyProvider &provider);

    const QString &value() const { return m_value; }
    void setValue(const QString &value);
    const QString &label() const { return m_label; }
    void setLabel(const QString &label);
    bool makeDefault() const { return m_makeDefault; }
    void setMakeDefault(bool value);
    const std::optional<QString> &problem() const { return m_problem; }
    QString problemText() const { return m_problem.value_or(QString()); }

    KeyProviderChoice resolved() const { return KeyProvider::choice(m_value, m_picked); }
    int providerIndex() const;
    QVariantList providerList() const;
    QString pickerTitle() const;
    QString namePrompt() const;
    bool canAdd() const { return !m_value.trimmed().isEmpty(); }

    // The picker's choice, by the provider's index in `providers`.
    Q_INVOKABLE void pick(int index);
    // Adds the key: on success `added` then `finished`; a failure stays in `problem`.
    Q_INVOKABLE bool add();

Q_SIGNALS:
    void changed();
    void added(const ApiKey &key);
    // The sheet closes itself after a successful add.
    void finished();

private:
    // Runs when the resolved provider changes (and once at the start).
    void follow();

    QPointer<ApiKeyLibrary> m_library;
    QString m_value;
    QString m_label;
    std::optional<KeyProvider> m_picked;
    bool m_makeDefault = true;
    std::optional<QString> m_problem;
    KeyProvider m_followed;
};
