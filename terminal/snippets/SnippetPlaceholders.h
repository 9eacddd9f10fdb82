#pragma once

// The {{name}} placeholders of a snippet's command: finding their names, filling them in, and
// whether one sits where a password or token goes (its value is then never remembered).

#include <QMap>
#include <QString>
#include <QStringList>

namespace SnippetPlaceholders {

// Tab and the Unicode space separators; never line breaks.
bool isBlank(QChar c);
// The distinct names, in order of first appearance: the text between "{{" and the next "}}",
// blanks trimmed, neither empty nor holding "{".
QStringList names(const QString &text);
// Replaces, name by name in list order, every "{{", blanks, the name, blanks, "}}" by the name's
// value (the empty text when it has none).
QString fill(const QString &text, const QMap<QString, QString> &values);
// Whether a placeholder of `name` stands right after an option or assignment that takes a
// password or token ("password=", "--token ", a glued "-p", "Bearer ", …), or its name says it
// holds one.
bool holdsSecret(const QString &text, const QString &name);

} // namespace SnippetPlaceholders
