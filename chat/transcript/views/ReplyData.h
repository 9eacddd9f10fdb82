#pragma once

// An agent's reply as the transcript draws it for now: the reply builder's pieces, each a run of
// formatted text (a document C++ fills), a code block, a table, or a rule.
// Built for the reply's text and the appearance on a worker thread (a view waits for its build
// only briefly, see ReplyBuildTask); the builder's shared caches make a streaming reply rebuild
// only its tail, and a settled reply built before takes its pieces at once (ReplyPiecesCache). Until a build is done the reply shows the pieces of the build before. While the
// reply grows, and when a settled reply brings many new pieces at once, the views of new pieces
// are not all made at once: the list takes a few new pieces (or one code block or table) at a time, the rest on the
// following turns of the event loop, always in order, so that the reply is shown up to a point.
// While the engine is still making views in the background (a growing reply's new pieces past
// its first, a long settled reply's pieces), no new pieces are taken, so nothing is put below a
// piece that has no height yet.
// A reply that grows or has many pieces is windowed: the model holds only the pieces within the
// band the view gives (and those it keeps: a selection's, find's current match), each run of the
// others one space of their heights (see ReplyWindow), so that a long reply costs the view only
// what can come into sight.

#include "chat/reply/ReplyPiece.h"
#include "chat/reply/ReplyPiecesCache.h"
#include "chat/reply/ReplyWindow.h"

class ReplyBuildTask;

#include <QHash>
#include <QList>
#include <QObject>
#include <QQmlParserStatus>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantList>
#include <QtMath>
#include <optional>
#include <QtQml/qqmlregistration.h>

class KeyedList;
Q_MOC_INCLUDE("ui/KeyedList.h")

class ReplyData : public QObject, public QQmlParserStatus {
    Q_OBJECT
    Q_INTERFACES(QQmlParserStatus)
    QML_ELEMENT

    // The reply's Markdown: a string, or the MarkdownText a transcript item hands on.
    Q_PROPERTY(QVariant source READ source WRITE setSource NOTIFY textChanged)
    Q_PROPERTY(QString text READ text NOTIFY textChanged)
    Q_PROPERTY(bool dark READ dark WRITE setDark NOTIFY textChanged)
    Q_PROPERTY(double bodySize READ bodySize WRITE setBodySize NOTIFY textChanged)
    // The keys of the blocks that have file cards: each gets a "cards" piece after it.
    Q_PROPERTY(QStringList cardBlocks READ cardBlocks WRITE setCardBlocks NOTIFY textChanged)
    // The reply is still streaming: new pieces reach the model a few at a time.
    Q_PROPERTY(bool growing READ growing WRITE setGrowing NOTIFY growingChanged)
    // The pieces of the latest text or appearance are still being built.
    Q_PROPERTY(bool building READ building NOTIFY buildingChanged)
    // {kind: "text", run} | {kind: "code", language, code (a MarkdownText)} | {kind: "table", table} | {kind:
    // "rule"} | {kind: "cards"} | {kind: "plain", code (a string)}; each with `id`, `key` (its block), `host`,
    // `gap` (space above), `indent`, and `size` and `breaks`, what its height is estimated from before its
    // views are made (see ReplyPieceEstimate).
    Q_PROPERTY(QVariantList pieces READ pieces NOTIFY piecesChanged)
    Q_PROPERTY(int count READ count NOTIFY piecesChanged)
    // More pieces than a settled reply shows at once: the view makes only those near what can be
    // seen.
    Q_PROPERTY(bool many READ many NOTIFY piecesChanged)
    // The same pieces kept by id, for the reply's Repeater (while growing, up to the last one taken).
    // A windowed reply's model holds only the pieces in the band and those kept (held, pinned),
    // each run of the others one entry {kind: "space", size: its height}.
    Q_PROPERTY(KeyedList *model READ model CONSTANT)
    // How many of the pieces the model has taken so far (a windowed reply's stands for them).
    Q_PROPERTY(int shown READ shown NOTIFY shownChanged)
    // The reply is growing or has many pieces: the model holds only those near what can be seen.
    Q_PROPERTY(bool windowed READ windowed NOTIFY windowedChanged)
    // The band of the reply, in its own coordinates, that can come into sight soon, and the
    // reply's width (the pieces' estimated heights follow it).
    Q_PROPERTY(double bandTop READ bandTop WRITE setBandTop NOTIFY bandChanged)
    Q_PROPERTY(double bandBottom READ bandBottom WRITE setBandBottom NOTIFY bandChanged)
    Q_PROPERTY(double width READ width WRITE setWidth NOTIFY bandChanged)
    // The index of a piece the model holds wherever it stands (find's current match); -1 for none.
    Q_PROPERTY(int pinned READ pinned WRITE setPinned NOTIFY bandChanged)

public:
    // New pieces the model takes at one time while the reply grows; a code block or a table (whose
    // views cost the most) ends a step.
    static constexpr int piecesPerStep = 3;
    // A settled reply with more new pieces than this shows them in steps, this many at a time
    // (their views are made only near what can be seen: see ReplyView).
    static constexpr int settledAtOnce = 16;
    static constexpr int settledPiecesPerStep = 48;
    // How long to wait, while views are made in the background, before looking again.
    static constexpr int incubationWaitMs = 16;

    explicit ReplyData(QObject *parent = nullptr);

    QVariant source() const { return m_source; }
    void setSource(const QVariant &source);
    QString text() const { return m_text; }
    bool dark() const { return m_dark; }
    void setDark(bool dark);
    double bodySize() const { return m_bodySize; }
    void setBodySize(double size);
    QStringList cardBlocks() const { return m_cardBlocks; }
    void setCardBlocks(const QStringList &blocks);
    bool growing() const { return m_growing; }
    void setGrowing(bool growing);
    QVariantList pieces() const;
    int count() const { return int(m_built.size()); }
    bool many() const { return m_built.size() > settledAtOnce; }

    // The height of a piece of this kind, size and breaks at `width` before its views are made.
    Q_INVOKABLE double estimatedHeight(const QString &kind, double size, double breaks, double width) const;
    bool windowed() const { return m_growing || many(); }
    int shown() const { return int(m_shownPieces.size()); }
    double bandTop() const { return m_bandTop; }
    void setBandTop(double top);
    double bandBottom() const { return m_bandBottom; }
    void setBandBottom(double bottom);
    double width() const { return m_width; }
    void setWidth(double width);
    int pinned() const { return m_pinned; }
    void setPinned(int index);

    // The views of the piece `id` are `height` tall (its gap left out).
    Q_INVOKABLE void setHeight(const QString &id, double height);
    // The height the views of the piece were last measured at; -1 while never made.
    Q_INVOKABLE double heightOf(const QString &id) const;
    // The model keeps the piece while `held` (the reader selected some of its text).
    Q_INVOKABLE void hold(const QString &id, bool held);
    // Where the piece at `index` begins within the reply (below its gap); its id.
    Q_INVOKABLE double topOf(int index) const;
    Q_INVOKABLE QString idAt(int index) const;
    Q_INVOKABLE int indexOf(const QString &id) const { return int(m_indexOf.value(id, -1)); }
    // The piece that shows the find leaf `leaf` (a block's key, or a part of one: "c2.b1.i0",
    // "c4.b3.r2.c1"): the last piece, file cards aside, that begins at or before it; -1 for none
    // (a leaf past the rich text, or no pieces).
    Q_INVOKABLE int pieceOfLeaf(const QString &leaf) const;
    KeyedList *model() const { return m_model; }
    bool building() const;

    // Made in QML, the pieces are first built once all properties are set.
    void classBegin() override;
    void componentComplete() override;

Q_SIGNALS:
    void textChanged();
    void piecesChanged();
    void growingChanged();
    void buildingChanged();
    void windowedChanged();
    void shownChanged();
    void bandChanged();

private:
    void rebuild();
    // Takes the pieces of a build.
    void apply(const QList<ReplyPiece> &built);
    // Hands the pieces to the model: all of them, or while growing the next step's worth.
    void show();
    static QVariant entryOf(const ReplyPiece &piece, const QString &id, const ReplyWindow::Shape &shape);
    static ReplyWindow::Shape shapeOf(const ReplyPiece &piece);
    // Hands the model the shown pieces, or those of them in the window; later when scheduled.
    void publish();
    void schedulePublish();
    const QVariant &entry(qsizetype index) const;

    QVariant m_source;
    QString m_text;
    bool m_dark = false;
    double m_bodySize = 13;
    QStringList m_cardBlocks;
    // The builder's pieces, their ids, and their entries for the model, each made the first time
    // it is asked for (an invalid variant until then).
    QList<ReplyPiece> m_built;
    QStringList m_ids;
    mutable QVariantList m_entries;
    KeyedList *m_model;
    ReplyBuildTask *m_build;
    // What the build on its way was asked for, when its pieces are to be kept for others (a
    // settled reply's).
    std::optional<ReplyPiecesCache::Key> m_requested;
    bool m_growing = false;
    bool m_completing = false;
    // The pieces the model holds and their ids, and whether a next step is on its way.
    QVariantList m_shownPieces;
    QSet<QString> m_shown;
    bool m_stepDue = false;
    // Where the pieces stand, the band, and the pieces kept in the model wherever they stand.
    ReplyWindow m_window;
    QHash<QString, qsizetype> m_indexOf;
    QSet<QString> m_inModel;
    double m_bandTop = -qInf();
    double m_bandBottom = qInf();
    double m_width = 600;
    int m_pinned = -1;
    QSet<QString> m_held;
    bool m_publishDue = false;
    bool m_wasWindowed = false;
};
