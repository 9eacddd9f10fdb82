#pragma once

// The refusal of an authorized-keys removal that could lock the login out.

#include "core/Errors.h"

// Removing the line was refused: it holds the key the session logged in with, or it is the
// login's last key line. The sentence says which; repeating the removal with `anyway` goes ahead.
class KeyLockout : public UserError {
public:
    enum class Reason { loginKey, lastKey };

    KeyLockout(Reason reason, QString message) : UserError(std::move(message)), m_reason(reason) {}
    Reason reason() const { return m_reason; }

private:
    Reason m_reason;
};
