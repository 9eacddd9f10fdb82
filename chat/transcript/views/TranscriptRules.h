#pragma once

// Small rules the transcript's QML reads: whether the current find match lies in a text, a text
// with its find matches marked for a label, and the item kinds.

#include "chat/transcript/FindMarks.h"

#include <QColor>
#include <QObject>
#include <QString>
#include <QVariant>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

#include <optional>

class QJSEngine;
class QQmlEngine;

class TranscriptRules : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

    // Agent replies are drawn as native text, else by the Markdown block views ("replies.textKit").
    Q_PROPERTY(bool nativeReplies READ nativeReplies NOTIFY nativeRepliesChanged)

public:
    explicit TranscriptRules(QObject *parent = nullptr);

    bool nativeReplies() const;

    // Find marks as the views pass them: null, or {query, currentLeaf (or null), currentOrdinal}.
    static QVariant marksValue(const std::optional<FindMarks> &marks);
    static std::optional<FindMarks> marks(const QVariant &value);

    // Whether the current match of `marks` lies in the text `leaf` or one of its parts.
    Q_INVOKABLE bool matchIn(const QVariant &marks, const QString &leaf) const;
    // Whether the marks highlight anything in the text.
    Q_INVOKABLE bool hasMatches(const QString &text, const QVariant &marks) const;
    // The text as escaped rich text with its matches on the find colours (the current one in
    // black on `current`); only for labels that cannot hold a text document.
    Q_INVOKABLE QString highlightedHtml(const QString &text, const QVariant &marks, const QString &leaf, const QColor &match,
                                        const QColor &current) const;
    // The output box: the end of the text it holds {shown, lines}, its height, and whether the
    // reader is at the end (the box then follows new output).
    Q_INVOKABLE QVariantMap outputClip(const QString &text) const;
    Q_INVOKABLE double outputBoxHeight(int shownLines, int visibleLines, double lineHeight) const;
    Q_INVOKABLE bool outputAtEnd(double visibleBottom, double textHeight, double lineHeight) const;
    // Opens a link from an agent's text in the system when it may open at once (web and mail
    // links); any other link is left for the link prompt. True when it was opened.
    Q_INVOKABLE bool openLink(const QString &url) const;
    // A byte count as the file views write it.
    Q_INVOKABLE QString byteCount(double bytes) const;
    // A count with the locale's grouping.
    Q_INVOKABLE QString groupedNumber(double value) const;
    // The band of a live reply that can come into sight soon, in the reply's own coordinates, for
    // a reply whose top lies `topInView` below the view's top: from a screen above the view to two
    // screens below its top, each edge moved out to the next half screen. The band moves in those
    // steps only, so that the reply's pieces, which each look at it, look again only when it has
    // moved that far rather than at every scroll.
    Q_INVOKABLE double liveBandTop(double topInView, double viewHeight) const;
    Q_INVOKABLE double liveBandBottom(double topInView, double viewHeight) const;

Q_SIGNALS:
    void nativeRepliesChanged();
};
