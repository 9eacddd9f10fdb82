#pragma once

// What npm said when it failed, as one line a person can read: the cause npm gives, with its error
// code, without the lines that repeat it or point to npm's own log.

#include <QString>

#include <optional>

// None when the output holds no npm error lines ("npm error …", or "npm ERR! …" of older npm).
std::optional<QString> npmFailureLine(const QString &output);
