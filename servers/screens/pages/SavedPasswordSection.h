#pragma once

// The "Saved password" section of a server's page: whether one is saved, showing it (hidden again
// after a minute) or copying it once the device's owner proved who they are, and forgetting it on
// every device. A copy is handed to the view as a concealed clipboard text through copyRequested.

#include "core/Clock.h"
#include "servers/access/SavedPassword.h"
#include "servers/screens/setup/ServerSettingsSection.h"

#include <QString>

#include <optional>

class SavedPasswordSection : public ServerSettingsSection {
    Q_OBJECT
    Q_PROPERTY(bool saved READ saved NOTIFY changed)
    Q_PROPERTY(bool revealed READ revealed NOTIFY changed)
    // "Password", or "SSH password" while a record whose two passwords differ is shown.
    Q_PROPERTY(QString passwordLabel READ passwordLabel NOTIFY changed)
    // Eight bullets while hidden; the SSH password (or "Not saved") while shown.
    Q_PROPERTY(QString passwordValue READ passwordValue NOTIFY changed)
    // The "sudo password" row shows while a record whose two passwords differ is shown.
    Q_PROPERTY(bool sudoShown READ sudoShown NOTIFY changed)
    Q_PROPERTY(QString sudoValue READ sudoValue NOTIFY changed)
    Q_PROPERTY(bool copied READ copied NOTIFY changed)
    Q_PROPERTY(QString revealProblem READ revealProblem NOTIFY changed)
    Q_PROPERTY(QString footer READ footer NOTIFY changed)
    Q_PROPERTY(QString forgetTitle READ forgetTitle NOTIFY changed)

public:
    static constexpr Duration shownFor = 60s;
    static constexpr Duration copiedFor = 2s;

    explicit SavedPasswordSection(QObject *parent = nullptr);
    ~SavedPasswordSection() override;

    bool saved() const;
    bool revealed() const { return m_revealed.has_value(); }
    QString passwordLabel() const;
    QString passwordValue() const;
    bool sudoShown() const;
    QString sudoValue() const;
    bool copied() const { return m_copied; }
    QString revealProblem() const { return m_revealProblem.value_or(QString()); }
    QString footer() const;
    QString forgetTitle() const;

    // "Show" asks the owner and shows the record; "Hide" hides it at once.
    Q_INVOKABLE void toggleShown();
    // Asks the owner every time, then hands the SSH password (the sudo one when no SSH password is
    // saved) to copyRequested.
    Q_INVOKABLE void copy();
    Q_INVOKABLE void forget();

    QCoro::Task<void> show();
    QCoro::Task<void> copyNow();

Q_SIGNALS:
    void copyRequested(const QString &secret);

protected:
    void bound() override;

private:
    QCoro::Task<std::optional<SavedPassword>> fetch();
    void setRevealed(std::optional<SavedPassword> value);
    void setCopied(bool value);

    std::optional<SavedPassword> m_revealed;
    bool m_copied = false;
    std::optional<QString> m_revealProblem;
    ClockTimer m_hide;
    ClockTimer m_copiedEnd;
};
