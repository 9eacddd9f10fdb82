#pragma once

// The browser agent's guard rails: which hosts it treats with care, which form fields and form
// addresses take payments, which fields it never types into, and which visible labels name an
// act with consequences. The agent asks through this one interface; StandardGuardRails is the
// app's own judgement, and tests may stand another in.

#include <QString>

class GuardRails {
public:
    virtual ~GuardRails() = default;

    // A host as the address spells it (decoded, case as written): banks, email, password managers.
    virtual bool isSensitiveSite(const QString &host) const = 0;
    // A described form field (each text empty when absent) that takes card or payment details.
    virtual bool isPaymentField(const QString &autocomplete, const QString &name, const QString &id) const = 0;
    // An address (a form's action or a page) that takes orders or payments.
    virtual bool isPaymentAction(const QString &action) const = 0;
    // A field the agent must never type into (passwords, one-time codes, card details).
    virtual bool isRefusedField(const QString &inputType, const QString &autocomplete) const = 0;
    // A visible label that names an act with consequences (pay, delete, send, ...).
    virtual bool isConsequentialLabel(const QString &name) const = 0;
    // The sentence the agent gets when typing into a field is refused.
    virtual QString typingRefusedMessage() const = 0;
};

class StandardGuardRails final : public GuardRails {
public:
    bool isSensitiveSite(const QString &host) const override;
    bool isPaymentField(const QString &autocomplete, const QString &name, const QString &id) const override;
    bool isPaymentAction(const QString &action) const override;
    bool isRefusedField(const QString &inputType, const QString &autocomplete) const override;
    bool isConsequentialLabel(const QString &name) const override;
    QString typingRefusedMessage() const override;

    // The one the app uses.
    static const GuardRails &shared();
};
