#pragma once

#include "chat/transcript/TextAttributes.h"

#include <QList>
#include <QString>
#include <QStringView>

#include <memory>

// Text whose runs carry attributes: the inline text of Markdown blocks, the built text of agent
// replies and highlighted code lines. Runs with equal attributes next to each other are always
// merged, so two texts are equal exactly when their characters and the attributes of every
// character are. Positions and lengths count UTF-16 code units, as QString does. Attributes are
// shared between runs and copies; copying a text is cheap.
class AttributedText {
public:
    using Attributes = std::shared_ptr<const TextAttributes>;

    // One run: `length` characters from `start`, all with `attributes`.
    struct Run {
        qsizetype start = 0;
        qsizetype length = 0;
        const TextAttributes *attributes = nullptr;
    };

    AttributedText() = default;
    explicit AttributedText(QString text, const TextAttributes &attributes = {});
    AttributedText(QString text, Attributes attributes);

    // The characters without attributes.
    const QString &string() const { return m_text; }
    qsizetype length() const { return m_text.size(); }
    bool isEmpty() const { return m_text.isEmpty(); }

    void append(QStringView text, const TextAttributes &attributes);
    void append(QStringView text, const Attributes &attributes);
    void append(const AttributedText &other);

    qsizetype runCount() const { return m_spans.size(); }
    // About the bytes the text holds: its characters, its runs and the attributes its runs own
    // (each set of attributes once per run that starts using it; the shared plain set is free).
    qsizetype approximateBytes() const;
    Run run(qsizetype index) const;
    QList<Run> runs() const;
    // The attributes of the character at `position` (plain attributes outside the text).
    const TextAttributes &attributesAt(qsizetype position) const;
    const Attributes &sharedAttributesAt(qsizetype position) const;

    // Calls `change` on a copy of the attributes of every run that overlaps the range (split at
    // the range's ends) and stores the result.
    template <typename Change>
    void modify(qsizetype start, qsizetype length, Change &&change)
    {
        modifyRange(start, length, [&change](TextAttributes &attributes) { change(attributes); });
    }
    // Sets every run over the range to these attributes.
    void setAttributes(qsizetype start, qsizetype length, const TextAttributes &attributes);

    void remove(qsizetype start, qsizetype length);
    AttributedText mid(qsizetype start, qsizetype length = -1) const;

    bool operator==(const AttributedText &other) const;

    // An empty attribute set, shared.
    static const Attributes &plain();

private:
    struct Span {
        qsizetype end = 0;
        Attributes attributes;
    };
    template <typename F>
    void modifyRange(qsizetype start, qsizetype length, F &&change);
    qsizetype spanIndexAt(qsizetype position) const;
    void splitAt(qsizetype position);
    void mergeAround(qsizetype first, qsizetype last);
    void appendSpan(qsizetype length, const Attributes &attributes);

    QString m_text;
    QList<Span> m_spans;

    friend size_t qHash(const AttributedText &text, size_t seed) noexcept;
};

size_t qHash(const AttributedText &text, size_t seed = 0) noexcept;

template <typename F>
void AttributedText::modifyRange(qsizetype start, qsizetype length, F &&change)
{
    start = qBound(qsizetype(0), start, m_text.size());
    const qsizetype end = qBound(start, start + length, m_text.size());
    if (start == end)
        return;
    splitAt(start);
    splitAt(end);
    const qsizetype first = spanIndexAt(start);
    qsizetype last = first;
    for (qsizetype i = first; i < m_spans.size(); ++i) {
        TextAttributes copy = *m_spans[i].attributes;
        change(copy);
        if (!(copy == *m_spans[i].attributes))
            m_spans[i].attributes = std::make_shared<const TextAttributes>(std::move(copy));
        last = i;
        if (m_spans[i].end >= end)
            break;
    }
    mergeAround(first, last);
}
