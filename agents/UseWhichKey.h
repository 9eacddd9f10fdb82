#pragma once

// The choose-key sheet's list: the user's keys for one provider (its default first, marked), and
// what the person picks: a key, a new key, or nothing. The sheet never closes itself; its
// presenter does, from these signals.

#include "agents/ApiKey.h"
#include "agents/KeyProviders.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariantList>

class ApiKeyLibrary;

class UseWhichKey : public QObject {
    Q_OBJECT
    // {label, last4, isDefault} per key.
    Q_PROPERTY(QVariantList rows READ rowList NOTIFY changed)
    Q_PROPERTY(QString footer READ footer CONSTANT)
    Q_PROPERTY(QString providerName READ providerName CONSTANT)

public:
    UseWhichKey(ApiKeyLibrary *library, KeyProvider provider, QString serverName, QObject *parent = nullptr);

    QList<ApiKey> keys() const;
    QVariantList rowList() const;
    QString footer() const;
    QString providerName() const { return m_provider.name; }
    const KeyProvider &provider() const { return m_provider; }

    Q_INVOKABLE void use(int row);
    Q_INVOKABLE void addNew() { Q_EMIT addNewRequested(); }
    Q_INVOKABLE void cancel() { Q_EMIT cancelled(); }

Q_SIGNALS:
    void changed();
    void used(const ApiKey &key);
    void addNewRequested();
    void cancelled();

private:
    QPointer<ApiKeyLibrary> m_library;
    KeyProvider m_provider;
    QString m_serverName;
};
