#pragma once

// The API keys page of the Settings window: the user's keys grouped by provider in the known
// providers' order, each with its default mark and the providers it can move to; the empty state;
// the problem of the last failed action (else the library's own); the key whose removal waits for
// a confirmation; and the add-key form while the sheet is up. It keeps no copy of the keys: every
// reading comes from the library as it is now. Main thread only.

#include "agents/AddApiKeyForm.h"
#include "agents/ApiKey.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariantList>

#include <optional>

class ApiKeyLibrary;

class ApiKeysPage : public QObject {
    Q_OBJECT
    // [{title, rows: [{fingerprint, label, masked, caption, isDefault, moves: [{envName, name}]}]}]
    Q_PROPERTY(QVariantList sections READ sections NOTIFY changed)
    // No keys and no problem: the empty-state panel takes the form's place.
    Q_PROPERTY(bool empty READ empty NOTIFY changed)
    Q_PROPERTY(QString problem READ problemText NOTIFY changed)
    Q_PROPERTY(bool confirmingRemoval READ confirmingRemoval NOTIFY changed)
    Q_PROPERTY(QString removalTitle READ removalTitle NOTIFY changed)
    // The add-key sheet's form while it is up; null otherwise.
    Q_PROPERTY(AddApiKeyForm *adder READ adder NOTIFY adderChanged)

public:
    explicit ApiKeysPage(ApiKeyLibrary *library, QObject *parent = nullptr);

    // The masked line of a key: four bullets, a space, its last four characters.
    static QString masked(const ApiKey &key);

    QVariantList sections() const;
    bool empty() const;
    // The page's own problem when set, else the library's.
    std::optional<QString> problem() const;
    QString problemText() const { return problem().value_or(QString()); }
    bool confirmingRemoval() const { return m_removing.has_value(); }
    QString removalTitle() const;
    AddApiKeyForm *adder() const { return m_adder; }

    Q_INVOKABLE void makeDefault(const QString &fingerprint);
    Q_INVOKABLE void move(const QString &fingerprint, const QString &envName);
    // "Remove…": the key waits for the confirmation.
    Q_INVOKABLE void askToRemove(const QString &fingerprint);
    // "Remove Key": removes the waiting key, if any; the confirmation closes either way.
    Q_INVOKABLE void confirmRemoval();
    // The confirmation closed without its button.
    Q_INVOKABLE void cancelRemoval();
    // "Add API Key…": the sheet opens with a fresh form and no provider.
    Q_INVOKABLE void startAdding();
    // The sheet has gone, by any path.
    Q_INVOKABLE void adderDismissed();

Q_SIGNALS:
    void changed();
    void adderChanged();

private:
    std::optional<ApiKey> keyOf(const QString &fingerprint) const;
    template <typename Action>
    void run(Action action);

    QPointer<ApiKeyLibrary> m_library;
    std::optional<QString> m_problem;
    std::optional<ApiKey> m_removing;
    QPointer<AddApiKeyForm> m_adder;
};
