#pragma once

#include "chat/reply/MarkdownBlockKind.h"
#include "chat/reply/ReplyBuilder.h"

#include <QList>
#include <QSet>
#include <QString>

#include <optional>

// Lays out the blocks of one chunk of a reply as text parts and pieces: paragraphs, headings and
// list items go to a pending text with their paragraph styles, list markers and quote marks; a
// block that must stand as a piece of its own (code, table, rule, file cards) cuts the pending
// text into a part; and the vertical gap above whatever comes next is carried along.
class ChunkBuilder {
public:
    // A quote around a paragraph: the x position of its bar and its number within the chunk.
    struct Quote {
        double bar = 0;
        int id = 0;
        bool operator==(const Quote &) const = default;
    };

    ChunkBuilder(const ReplyBuilder::Style &style, QSet<QString> cardBlocks, double gap);

    void add(const MarkdownBlockKind &block, const QString &key, const QString &host, int depth, double indent, double after,
             const QList<Quote> &quotes);
    void addItem(const MarkdownListItem &item, bool ordered, const QString &key, double indent, double after, int depth,
                 const QList<Quote> &quotes);
    void appendParagraph(const AttributedText &line, const ParagraphStyle &style, const QString &place,
                         const QList<Quote> &quotes, double after);
    void flushText();
    TextAttributes markerAttributes(const QString &key) const;

    const QList<ReplyBuilder::Part> &parts() const { return m_parts; }

private:
    ParagraphStyle commonStyle(double indent, double after) const;
    void appendPiece(ReplyPiece::Kind kind, const QString &key, const QString &host, double indent, double after);

    ReplyBuilder::Style m_style;
    QSet<QString> m_cardBlocks;
    QList<ReplyBuilder::Part> m_parts;
    AttributedText m_text;
    QString m_textPlace;
    double m_textGap = 0;
    double m_textSpacingBefore = 0;
    double m_gap = 0;
    struct Paragraph {
        qsizetype start = 0;
        qsizetype length = 0;
        QList<Quote> quotes;
    };
    std::optional<Paragraph> m_lastParagraph;
    int m_quoteCount = 0;
};
