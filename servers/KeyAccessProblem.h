#pragma once

#include "core/Errors.h"

#include <QCoreApplication>

// Why a key cannot be used for a login from here.
class KeyAccessProblem : public UserError {
public:
    enum class Case { notConnected, notHeld };

    // There is no connection to work with; `text` says why.
    static KeyAccessProblem notConnected(const QString &text) { return KeyAccessProblem(Case::notConnected, text, text); }
    // This device holds no private half for the key named `name`.
    static KeyAccessProblem notHeld(const QString &name)
    {
        return KeyAccessProblem(Case::notHeld, name,
                                QCoreApplication::translate("KeyAccessProblem", "This device doesn't have ") + name
                                    + QCoreApplication::translate("KeyAccessProblem", "'s private key."));
    }

    Case problem() const { return m_case; }
    // notConnected: the text; notHeld: the key's name.
    QString payload() const { return m_payload; }

private:
    KeyAccessProblem(Case problem, QString payload, QString message)
        : UserError(std::move(message)), m_case(problem), m_payload(std::move(payload))
    {}
    Case m_case;
    QString m_payload;
};
