#pragma once

// What the parts of a copy (FileCopy, its plan, its part files, its small files) say alike: their
// texts, the failures of this computer's own file calls, and the folder a path is in.

#include <QString>

namespace copy_words {
// The copy's texts, translated as FileCopy's.
QString text(const char *source);
// Throws what a call on this computer's file `path` failed with: `what` and the system's words
// for `error` (a refusal of permission in words of its own).
[[noreturn]] void failLocal(const QString &what, const QString &path, int error);
// The folder `path` is in ("." when it names none, "/" at the top).
QString folderOf(const QString &path);
} // namespace copy_words
