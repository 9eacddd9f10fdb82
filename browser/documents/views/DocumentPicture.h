#pragma once

// A picture a Markdown document names on a line of its own. A web address is left to the picture
// loader; anything else is a file of the document's server, taken from the document's folder when
// relative, fetched once into its private local copy and shown from there. A file that does not
// come or is no picture shows the placeholder.

#include "core/TaskHandle.h"

#include <QObject>
#include <QPointer>
#include <QQmlParserStatus>
#include <QSize>
#include <QUrl>
#include <QtQml/qqmlregistration.h>

class DocumentViewModel;
Q_MOC_INCLUDE("browser/documents/views/DocumentViewModel.h")

class DocumentPicture : public QObject, public QQmlParserStatus {
    Q_OBJECT
    QML_ELEMENT
    Q_INTERFACES(QQmlParserStatus)

    Q_PROPERTY(DocumentViewModel *document READ document WRITE setDocument NOTIFY inputsChanged)
    // The reference as the document writes it.
    Q_PROPERTY(QString source READ source WRITE setSource NOTIFY inputsChanged)
    // "web" (the view loads `url` itself), "loading", "shown", "failed"
    Q_PROPERTY(QString state READ state NOTIFY changed)
    Q_PROPERTY(QUrl url READ url NOTIFY changed)
    // A server picture's own size, which it is never drawn larger than.
    Q_PROPERTY(int naturalWidth READ naturalWidth NOTIFY changed)
    Q_PROPERTY(int naturalHeight READ naturalHeight NOTIFY changed)
    // The server path a reference names (none for a web picture).
    Q_PROPERTY(QString path READ path NOTIFY inputsChanged)

public:
    explicit DocumentPicture(QObject *parent = nullptr);
    ~DocumentPicture() override;

    void classBegin() override {}
    void componentComplete() override;

    DocumentViewModel *document() const { return m_document; }
    void setDocument(DocumentViewModel *document);
    QString source() const { return m_source; }
    void setSource(const QString &source);
    QString state() const { return m_state; }
    QUrl url() const { return m_url; }
    int naturalWidth() const { return m_size.width(); }
    int naturalHeight() const { return m_size.height(); }
    QString path() const;

    // Whether a reference is a web address ("http" or "https" in any case).
    static bool isWeb(const QString &source);

Q_SIGNALS:
    void inputsChanged();
    void changed();

private:
    void start();

    QPointer<DocumentViewModel> m_document;
    QString m_source;
    QString m_state = QStringLiteral("loading");
    QUrl m_url;
    QSize m_size;
    bool m_complete = false;
    TaskHandle m_task;
};
