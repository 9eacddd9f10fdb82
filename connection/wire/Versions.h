#pragma once

#include <QList>
#include <QString>

// The numbers of a dotted version: the text before the first "-", split at "." with empty pieces
// dropped; a piece that is no number counts 0.
QList<qint64> versionNumbers(const QString &version);

// Whether `version` is at least `minimum`, comparing numbers position by position (a missing
// position counts 0). Every feature gate on a daemon's version uses it.
bool versionAtLeast(const QString &version, const QString &minimum);
