#pragma once

// Colours a code document's keywords, strings, comments and numbers in its text edit, in the
// language its file name gave (none leaves the text plain).

#include "chat/transcript/CodeHighlighter.h"

#include <QPointer>
#include <QQuickTextDocument>
#include <QSyntaxHighlighter>
#include <QtQml/qqmlregistration.h>

class DocumentCodeHighlighter : public QSyntaxHighlighter {
    Q_OBJECT
    QML_ELEMENT

    Q_PROPERTY(QQuickTextDocument *document READ quickDocument WRITE setQuickDocument NOTIFY changed)
    Q_PROPERTY(QString language READ language WRITE setLanguage NOTIFY changed)
    Q_PROPERTY(bool dark READ dark WRITE setDark NOTIFY changed)

public:
    explicit DocumentCodeHighlighter(QObject *parent = nullptr);

    QQuickTextDocument *quickDocument() const { return m_quickDocument; }
    void setQuickDocument(QQuickTextDocument *document);
    QString language() const { return m_language; }
    void setLanguage(const QString &language);
    bool dark() const { return m_dark; }
    void setDark(bool dark);

Q_SIGNALS:
    void changed();

protected:
    void highlightBlock(const QString &text) override;

private:
    void retokenise();

    QPointer<QQuickTextDocument> m_quickDocument;
    QString m_language;
    bool m_dark = false;
    QList<CodeHighlighter::TokenRange> m_tokens;
    bool m_retokenising = false;
};
