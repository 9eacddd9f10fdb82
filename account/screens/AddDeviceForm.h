#pragma once

// The Add Device sheet: a new device's pasted pairing link, checked here; the new device's name
// and the check code both devices show; then the approval, after the owner of this computer
// confirms it is them.

#include "account/screens/AccountForm.h"
#include "account/screens/AccountTexts.h"

#include <optional>

class AddDeviceForm : public AccountForm {
    Q_OBJECT
    Q_PROPERTY(QString link READ link WRITE setLink NOTIFY changed)
    Q_PROPERTY(bool canContinue READ canContinue NOTIFY changed)
    // "result", "confirm" or "entry".
    Q_PROPERTY(QString page READ page NOTIFY changed)
    Q_PROPERTY(QString headline READ headline NOTIFY changed)
    Q_PROPERTY(QString checkCode READ checkCode NOTIFY changed)
    Q_PROPERTY(QString doneTitle READ doneTitle NOTIFY changed)

public:
    using AccountForm::AccountForm;

    const QString &link() const { return m_link; }
    void setLink(const QString &value);
    bool canContinue() const { return !working() && looksLikePairingLink(m_link); }
    QString page() const;
    QString headline() const;
    QString checkCode() const { return m_pending ? m_pending->checkCode : QString(); }
    QString doneTitle() const;

    // Checks the pasted link: the confirmation page, or the problem with it.
    Q_INVOKABLE void continueWithLink();
    // Back from the confirmation page to the link as it was.
    Q_INVOKABLE void cancelConfirmation();
    Q_INVOKABLE void add();

private:
    struct Pending {
        QString text;
        QString checkCode;
        std::optional<QString> deviceName;
    };
    QString m_link;
    std::optional<Pending> m_pending;
    std::optional<QString> m_addedName;
};
