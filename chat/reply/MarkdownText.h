#pragma once

// A reply's Markdown as the views hand it on: a string kept inside a QVariant, which the script
// engine holds as it is instead of copying the text into a script string on every hand-over. A
// streaming reply changes many times a second, and each copy of its whole text would cost more
// the longer it grows.

#include <QMetaType>
#include <QString>
#include <QVariant>

struct MarkdownText {
    QString text;

    bool operator==(const MarkdownText &) const = default;

    // The text `value` holds: a MarkdownText's, or a plain string's.
    static QString from(const QVariant &value)
    {
        if (value.metaType() == QMetaType::fromType<MarkdownText>())
            return static_cast<const MarkdownText *>(value.constData())->text;
        return value.toString();
    }
};
