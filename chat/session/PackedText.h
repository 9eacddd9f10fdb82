// PackedText: a long text of the transcript, kept as UTF-8 once it no longer changes.
#pragma once

#include <QByteArray>
#include <QString>
#include <QStringView>

#include <variant>

// A text that is open while it still grows (a reply streaming in) and packed once its row
// settles: open it is a QString, appended to in place; packed it is UTF-8, about half the bytes
// for the mostly ASCII texts agents write, and made a QString again only when someone reads it.
// Both forms of one text compare equal and hash alike, so packing changes no item's value.
// Packing converts the whole text at once: a pair of UTF-16 halves split between two streamed
// pieces is joined again before it is encoded. A text with a lone half stays open.
class PackedText {
public:
    PackedText() = default;
    PackedText(const QString &text) : m_value(text) {}
    PackedText(QString &&text) : m_value(std::move(text)) {}
    // Text in UTF-8, as written in code.
    PackedText(const char *text) : m_value(QString::fromUtf8(text)) {}

    // The text; a packed one is decoded on each call.
    QString toString() const;
    operator QString() const { return toString(); }
    bool isEmpty() const;
    bool isPacked() const { return m_value.index() == 1; }

    // Adds to the end (an open text grows in place; a packed one is opened first).
    void append(QStringView piece);
    // Keeps the text as UTF-8 from now on.
    void pack();

    // A hash of the text as it is stored: equal texts in one form hash alike, but an open and a
    // packed form of one text may not. Cheap: nothing is converted.
    size_t formHash(size_t seed = 0) const;

    bool operator==(const PackedText &other) const;
    friend bool operator==(const PackedText &a, const QString &b) { return a.equals(b); }
    friend bool operator==(const QString &a, const PackedText &b) { return b.equals(a); }
    friend bool operator==(const PackedText &a, const char *b) { return a.equals(QString::fromUtf8(b)); }

private:
    bool equals(QStringView other) const;

    std::variant<QString, QByteArray> m_value;
};

size_t qHash(const PackedText &text, size_t seed = 0) noexcept;
