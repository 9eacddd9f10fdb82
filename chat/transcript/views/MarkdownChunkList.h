#pragma once

// The chunks a reply's Markdown is drawn in, one view each, from the shared chunk cache: a chunk
// whose text did not change keeps its view while the reply grows.

#include <QObject>
#include <QStringList>
#include <QVariant>
#include <QtQml/qqmlregistration.h>

class MarkdownChunkList : public QObject {
    Q_OBJECT
    QML_ELEMENT

    // The Markdown: a string, or a transcript item's MarkdownText.
    Q_PROPERTY(QVariant text READ text WRITE setText NOTIFY textChanged)
    Q_PROPERTY(QStringList chunks READ chunks NOTIFY chunksChanged)

public:
    using QObject::QObject;

    QVariant text() const { return m_text; }
    void setText(const QVariant &text);
    QStringList chunks() const { return m_chunks; }

Q_SIGNALS:
    void textChanged();
    void chunksChanged();

private:
    QVariant m_text;
    QStringList m_chunks;
};
