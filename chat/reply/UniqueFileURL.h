#pragma once

#include <QSet>
#include <QString>
#include <QUrl>

#include <optional>

// The destination of a file arriving on this computer (a web download, a copy of a file a reply
// names): the suggested name when it is free in the folder, else the first free numbered variant
// ("report 2.pdf" when `spaced`, "report (1).pdf" otherwise). A name is free when nothing exists
// at its path and it is not among `avoid` (destinations other transfers have claimed). Only the
// last path component of the suggested name is used, made safe (safeFileName); an empty name,
// "." and ".." are refused, and so is any result outside the folder.
std::optional<QUrl> uniqueFileURL(const QString &name, const QUrl &folder, bool spaced, const QSet<QUrl> &avoid = {});
