#pragma once

// An agent's reply as the transcript draws it for now: the reply builder's pieces, each a run of
// formatted text (a document C++ fills), a code block, a table, or a rule.
// Built for the reply's text and the appearance on a worker thread (a view waits for its build
// only briefly, see ReplyBuildTask); the builder's shared caches make a streaming reply rebuild
// only its tail. Until a build is done the reply shows the pieces of the build before. While the
// reply grows, and when a settled reply brings many new pieces at once, the views of new pieces
// are not all made at once: the list takes a few new pieces (or one code block or table) at a time, the rest on the
// following turns of the event loop, always in order, so that the reply is shown up to a point.
// While the engine is still making views in the background (a growing reply's new pieces past its
// first are made so), no new pieces are taken, so nothing is put below a piece that has no height yet.

#include "chat/reply/ReplyPiece.h"

class ReplyBuildTask;

#include <QList>
#include <QObject>
#include <QQmlParserStatus>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantList>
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
    // "rule"} | {kind: "cards"}; each with `id`, `key` (its block), `host`, `gap` (space above) and `indent`.
    Q_PROPERTY(QVariantList pieces READ pieces NOTIFY piecesChanged)
    // The same pieces kept by id, for the reply's Repeater (while growing, up to the last one taken).
    Q_PROPERTY(KeyedList *model READ model CONSTANT)

public:
    // New pieces the model takes at one time while the reply grows; a code block or a table (whose
    // views cost the most) ends a step.
    static constexpr int piecesPerStep = 3;
    // A settled reply with more new pieces than this shows them in steps as a growing one does.
    static constexpr int settledAtOnce = 16;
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
    QVariantList pieces() const { return m_pieces; }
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

private:
    void rebuild();
    // Takes the pieces of a build.
    void apply(const QList<ReplyPiece> &built);
    // Hands the pieces to the model: all of them, or while growing the next step's worth.
    void show();

    QVariant m_source;
    QString m_text;
    bool m_dark = false;
    double m_bodySize = 13;
    QStringList m_cardBlocks;
    QVariantList m_pieces;
    // The builder's pieces behind m_pieces, one for one.
    QList<ReplyPiece> m_built;
    KeyedList *m_model;
    ReplyBuildTask *m_build;
    bool m_growing = false;
    bool m_completing = false;
    // The pieces the model holds and their ids, and whether a next step is on its way.
    QVariantList m_shownPieces;
    QSet<QString> m_shown;
    bool m_stepDue = false;
};
