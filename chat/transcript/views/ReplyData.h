#pragma once

// An agent's reply as the transcript draws it for now: the reply builder's pieces, each a run of
// formatted text (a document C++ fills), a code block, a table, or a rule.
// Built for the reply's text and the appearance; the builder's shared caches make a streaming
// reply rebuild only its tail.

#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

class KeyedList;
Q_MOC_INCLUDE("chat/transcript/views/KeyedList.h")

class ReplyData : public QObject {
    Q_OBJECT
    QML_ELEMENT

    Q_PROPERTY(QString text READ text WRITE setText NOTIFY textChanged)
    Q_PROPERTY(bool dark READ dark WRITE setDark NOTIFY textChanged)
    Q_PROPERTY(double bodySize READ bodySize WRITE setBodySize NOTIFY textChanged)
    // The keys of the blocks that have file cards: each gets a "cards" piece after it.
    Q_PROPERTY(QStringList cardBlocks READ cardBlocks WRITE setCardBlocks NOTIFY textChanged)
    // {kind: "text", run} | {kind: "code", language, code} | {kind: "table", table} | {kind:
    // "rule"} | {kind: "cards"}; each with `id`, `key` (its block), `host`, `gap` (space above) and `indent`.
    Q_PROPERTY(QVariantList pieces READ pieces NOTIFY piecesChanged)
    // The same pieces kept by id, for the reply's Repeater.
    Q_PROPERTY(KeyedList *model READ model CONSTANT)

public:
    explicit ReplyData(QObject *parent = nullptr);

    QString text() const { return m_text; }
    void setText(const QString &text);
    bool dark() const { return m_dark; }
    void setDark(bool dark);
    double bodySize() const { return m_bodySize; }
    void setBodySize(double size);
    QStringList cardBlocks() const { return m_cardBlocks; }
    void setCardBlocks(const QStringList &blocks);
    QVariantList pieces() const { return m_pieces; }
    KeyedList *model() const { return m_model; }

Q_SIGNALS:
    void textChanged();
    void piecesChanged();

private:
    void rebuild();

    QString m_text;
    bool m_dark = false;
    double m_bodySize = 13;
    QStringList m_cardBlocks;
    QVariantList m_pieces;
    KeyedList *m_model;
};
