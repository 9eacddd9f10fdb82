#pragma once

// Fills a text edit's document with one run of a reply's text (fonts, weights, italics, code
// spans, struck-through text, colours, links, paragraph spacing, inline symbols as pictures),
// resolved for the appearance. While a reply streams only the text from the first chunk that
// changed onwards is replaced, so the settled text keeps its layout and the reader's selection.
// It also reports where the quote bars of quoted paragraphs go (and draws them, behind the text
// edit that shows the document, see ReplyRunRects) and the find leaves of the text; once find has
// marks it makes the FindHighlighter that draws them.

#include "chat/reply/ReplyRunHeights.h"

#include <QColor>
#include <QObject>
#include <QPointer>
#include <QQuickTextDocument>
#include <QVariant>
#include <QVariantList>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

#include <memory>

struct ReplyRun;
class QTextCursor;
class ReplyTextWriter;
class QTextDocument;
class AttributedText;
class FindHighlighter;
class ReplyRunPointer;
class SceneColors;
Q_MOC_INCLUDE("chat/transcript/views/FindHighlighter.h")
Q_MOC_INCLUDE("chat/transcript/views/ReplyRunPointer.h")
Q_MOC_INCLUDE("ui/SceneColors.h")

class ReplyTextDocument : public QObject {
    Q_OBJECT
    QML_ELEMENT

    Q_PROPERTY(QQuickTextDocument *document READ document WRITE setDocument NOTIFY changed)
    // A ReplyRun.
    Q_PROPERTY(QVariant run READ run WRITE setRun NOTIFY changed)
    Q_PROPERTY(bool dark MEMBER m_dark WRITE setDark NOTIFY changed)
    Q_PROPERTY(QColor textColor MEMBER m_text WRITE setTextColor NOTIFY changed)
    Q_PROPERTY(QColor secondaryColor MEMBER m_secondary WRITE setSecondaryColor NOTIFY changed)
    Q_PROPERTY(QColor linkColor MEMBER m_link WRITE setLinkColor NOTIFY changed)
    Q_PROPERTY(QColor accentColor MEMBER m_accent WRITE setAccentColor NOTIFY changed)
    // The scene's colours: sets the appearance and the colours above (and those of the quote bars
    // and find marks) from them, following their changes.
    Q_PROPERTY(SceneColors *colors READ colors WRITE setColors NOTIFY changed)
    // Find in chat's marks (null while find is closed), and the find leaf of the whole text ("" when
    // the run's own leaves name its parts).
    Q_PROPERTY(QVariant marks READ marks WRITE setMarks NOTIFY marksChanged)
    Q_PROPERTY(QString leaf READ leaf WRITE setLeaf NOTIFY marksChanged)
    // What draws the find marks: made the first time there are marks, null until then.
    Q_PROPERTY(FindHighlighter *highlighter READ highlighter NOTIFY marksChanged)
    // Watches the pointer over the edit that shows the document (links, their menu, the hand):
    // the watcher is made from here, so a text run declares no object of its own for it.
    Q_PROPERTY(bool watchesPointer READ watchesPointer WRITE setWatchesPointer NOTIFY changed)
    Q_PROPERTY(ReplyRunPointer *pointer READ pointer NOTIFY changed)
    // The bars of quoted paragraphs: {x, y, height} in the document's coordinates.
    Q_PROPERTY(QVariantList quoteBars READ quoteBars NOTIFY quoteBarsChanged)
    // The find leaves of the text: {leaf, start, length}, in text order.
    Q_PROPERTY(QVariantList leaves READ leaves NOTIFY leavesChanged)
    // Where the last update began to replace text (the whole text: 0).
    Q_PROPERTY(int rebuiltFrom READ rebuiltFrom NOTIFY built)
    // Grows whenever the document's text or its painting changed; bindings that measure the text
    // read it to be evaluated again.
    Q_PROPERTY(int rendering READ rendering NOTIFY renderingChanged)

public:
    // From this many characters on, the text edit draws only the lines in sight: a run that grows
    // while in sight would otherwise make a node for each of its lines on every change, and the
    // software renderer's work for each frame grows with the nodes of the window.
    static constexpr int longTextLength = 2000;

    explicit ReplyTextDocument(QObject *parent = nullptr);
    ~ReplyTextDocument() override;

    QQuickTextDocument *document() const { return m_document; }
    void setDocument(QQuickTextDocument *document);
    QVariant run() const { return m_run; }
    void setRun(const QVariant &run);
    void setDark(bool dark);
    void setTextColor(const QColor &c);
    void setSecondaryColor(const QColor &c);
    void setLinkColor(const QColor &c);
    void setAccentColor(const QColor &c);
    SceneColors *colors() const { return m_colors; }
    void setColors(SceneColors *colors);
    QVariant marks() const { return m_marks; }
    void setMarks(const QVariant &marks);
    QString leaf() const { return m_leaf; }
    void setLeaf(const QString &leaf);
    FindHighlighter *highlighter() const { return m_highlighter; }
    bool watchesPointer() const { return m_watchesPointer; }
    void setWatchesPointer(bool watches);
    ReplyRunPointer *pointer() const { return m_pointer; }
    QVariantList quoteBars() const { return m_bars; }
    QVariantList leaves() const { return m_leaves; }
    int rebuiltFrom() const { return m_rebuiltFrom; }
    int rendering() const { return m_rendering; }

    // Brings the document up to date now instead of on the next turn of the event loop.
    Q_INVOKABLE void update();
    // The key of the block that owns the character at `position` of the shown text; "" outside it.
    Q_INVOKABLE QString blockAt(int position) const;
    // The link text around `position`: {start, length}; length 0 when no link is there.
    Q_INVOKABLE QVariantMap linkRange(int position) const;
    // The rectangles the characters from `start` take, one per line: {x, y, width, height}.
    Q_INVOKABLE QVariantList rangeRects(int start, int length) const;
    // The height of the text laid out at `width` (none offered, 0 or less: 600), rounded up to a
    // whole point. Measured once per width until the text changes.
    Q_INVOKABLE double heightForWidth(double width);

Q_SIGNALS:
    void changed();
    void quoteBarsChanged();
    void leavesChanged();
    void built();
    void renderingChanged();
    void marksChanged();

private:
    void schedule(bool restyle = false);
    void build();
    void write(QTextCursor &cursor, const AttributedText &text, qsizetype from, ReplyTextWriter &writer);
    void placeBars();
    void takeColors();
    void highlight();
    void watchPointer();
    void observeViewport(const QTextDocument *doc);
    static void addLeaves(QVariantList &leaves, const AttributedText &segment, qsizetype offset, qsizetype from);

    QPointer<QQuickTextDocument> m_document;
    QVariant m_run;
    std::unique_ptr<ReplyRun> m_shown;
    bool m_restyle = true;
    bool m_dark = false;
    QColor m_text, m_secondary, m_link, m_accent;
    SceneColors *m_colors = nullptr;
    QVariant m_marks;
    QString m_leaf;
    FindHighlighter *m_highlighter = nullptr;
    bool m_watchesPointer = false;
    ReplyRunPointer *m_pointer = nullptr;
    bool m_scheduled = false;
    bool m_hasQuotes = false;
    int m_rebuiltFrom = 0;
    QVariantList m_bars;
    QVariantList m_leaves;
    ReplyRunHeights m_heights;
    int m_rendering = 0;
};
