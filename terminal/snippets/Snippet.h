#pragma once

// A saved command snippet: its name, command (with {{name}} placeholders), note, whether Return
// follows it, where it is offered (chosen servers or server tags; everywhere when neither), its
// place in the library and when the user last saved it. Also the text operations the terminal and
// the snippet views use: the placeholders of a command, filling them in, the bytes typed into a
// terminal, and the test for a command that seems to hold a secret.

#include "core/Date.h"

#include <QByteArray>
#include <QJsonObject>
#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>
#include <QUuid>

// Fill-in values: placeholder name to the text typed for it.
using SnippetValues = QMap<QString, QString>;

struct Snippet {
    QUuid id;
    QString name;
    QString command;
    QString note;
    bool run = false;
    QList<QUuid> servers;
    QStringList tags;
    // 0: not placed in the library yet; placed snippets have 1 or more.
    qint64 sort = 0;
    Date updatedAt;

    // A blank snippet with a fresh id, stamped now.
    static Snippet blank();

    // The snippet's own JSON object: the eight keys, without the id (kept beside it). Reading
    // requires all eight; other keys are ignored. Throws DecodeError.
    static Snippet fromJson(const QJsonValue &value);
    QJsonObject toJson() const;

    // The distinct placeholder names of a text, in order of first appearance.
    static QStringList placeholders(const QString &text);
    QStringList placeholders() const { return placeholders(command); }
    // The command with every placeholder replaced by its value (empty text without one).
    QString fill(const SnippetValues &values) const;
    // The bytes typed into a terminal: trailing line breaks dropped; several lines in one
    // bracketed paste when the program has it on, else each line break typed as Return; then
    // one Return when `run` is set.
    QByteArray typed(const SnippetValues &values, bool bracketedPaste) const;
    // Whether a command seems to hold a password or token.
    static bool looksSecret(const QString &text);

    bool operator==(const Snippet &) const = default;
};

size_t qHash(const Snippet &snippet, size_t seed = 0) noexcept;
