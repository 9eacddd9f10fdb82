#pragma once

// The account's rule for a new master password, judged on this device before anything is sent.

#include <QString>

#include <optional>

// None when `password` is acceptable as a new master password; otherwise the sentence that says
// what is wrong with it. The password is judged exactly as typed.
std::optional<QString> masterPasswordProblem(const QString &password);

// The shortest master password the account takes, in characters.
inline constexpr int masterPasswordMinimum = 10;
