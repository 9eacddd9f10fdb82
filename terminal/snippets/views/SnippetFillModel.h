#pragma once

// SnippetFillModel: the rules of the sheet that asks for one value per placeholder of a snippet:
// the fields (starting from the values used last time), the live preview of the command as it
// will be typed, and the confirming button's "Run" or "Type". Confirming hands all the values on
// through `done`; whoever shows the sheet remembers and types them.

#include "terminal/snippets/views/SnippetViewModel.h"

#include <QVariantList>
#include <QtQml/qqmlregistration.h>

class SnippetFillModel : public SnippetViewModel {
    Q_OBJECT
    QML_ELEMENT

    Q_PROPERTY(QVariantMap snippet READ snippetValue WRITE setSnippet NOTIFY changed)
    Q_PROPERTY(QString title READ title NOTIFY changed)
    // [{name, value}], one per placeholder in order.
    Q_PROPERTY(QVariantList fields READ fields NOTIFY changed)
    Q_PROPERTY(QString preview READ preview NOTIFY changed)
    Q_PROPERTY(QString confirmTitle READ confirmTitle NOTIFY changed)
    Q_PROPERTY(QVariantMap values READ values NOTIFY changed)
    // Every placeholder has a value: only then does Return type the snippet (a click still may).
    Q_PROPERTY(bool complete READ complete NOTIFY changed)

public:
    explicit SnippetFillModel(QObject *parent = nullptr);

    QVariantMap snippetValue() const { return snippetMap(m_snippet); }
    void setSnippet(const QVariantMap &map);
    // Starts on `snippet` with the values remembered for it.
    void begin(const Snippet &snippet);
    QString title() const { return m_snippet.name; }
    QVariantList fields() const;
    QString preview() const { return m_snippet.fill(m_values); }
    QString confirmTitle() const;
    QVariantMap values() const;
    bool complete() const;

    Q_INVOKABLE void setValue(const QString &name, const QString &text);
    Q_INVOKABLE void confirm();

Q_SIGNALS:
    void done(const QVariantMap &values);

protected:
    void appChanged() override;

private:
    Snippet m_snippet = Snippet::blank();
    SnippetValues m_values;
};
