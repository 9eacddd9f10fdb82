#pragma once

// A browser entry's document as its view shows it: the file fetched from its server into its
// private local copy and kept current, what it shows as, and the waiting, error and can't-show
// screens with their actions. The view gives the entry's id; another id starts afresh.

#include "browser/ExternalLink.h"
#include "browser/documents/DocumentWatch.h"
#include "core/TaskHandle.h"

#include <QObject>
#include <QQmlParserStatus>
#include <QSize>
#include <QUrl>
#include <QUuid>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <memory>

class AppModel;

class DocumentViewModel : public QObject, public QQmlParserStatus {
    Q_OBJECT
    QML_ELEMENT
    Q_INTERFACES(QQmlParserStatus)

    Q_PROPERTY(QString itemID READ itemID WRITE setItemID NOTIFY itemChanged)
    // Whether the entry still exists; its file name and its server's name (empty when it is gone).
    Q_PROPERTY(bool exists READ exists NOTIFY itemChanged)
    // Whether the entry is a document (not a web page).
    Q_PROPERTY(bool isDocument READ isDocument NOTIFY itemChanged)
    Q_PROPERTY(QString title READ title NOTIFY itemChanged)
    Q_PROPERTY(QString serverName READ serverName NOTIFY itemChanged)
    Q_PROPERTY(QString path READ path NOTIFY itemChanged)
    // "waiting", "content", "problem"
    Q_PROPERTY(QString phase READ phase NOTIFY changed)
    // "markdown", "text", "image", "svg", "pdf", "tooLarge", "unsupported"; empty without content
    Q_PROPERTY(QString shown READ shown NOTIFY changed)
    Q_PROPERTY(QString text READ text NOTIFY changed)
    Q_PROPERTY(QString language READ language NOTIFY changed)
    // Markdown: [{kind: "markdown", text} or {kind: "image", source, alt}]
    Q_PROPERTY(QVariantList parts READ parts NOTIFY changed)
    // Picture, SVG and PDF: the local file the view draws, new for every fetch.
    Q_PROPERTY(QUrl fileUrl READ fileUrl NOTIFY changed)
    Q_PROPERTY(QSize imageSize READ imageSize NOTIFY changed)
    Q_PROPERTY(QString problemTitle READ problemTitle NOTIFY changed)
    Q_PROPERTY(QString problemText READ problemText NOTIFY changed)
    Q_PROPERTY(bool canOpenAsAdmin READ canOpenAsAdmin NOTIFY changed)
    Q_PROPERTY(QString cantShowDescription READ cantShowDescription NOTIFY changed)
    Q_PROPERTY(QString fileSymbol READ fileSymbol NOTIFY itemChanged)
    // "Show in Files" is offered for a page opened from a chat.
    Q_PROPERTY(bool canShowInFiles READ canShowInFiles NOTIFY itemChanged)
    // The text zoom of Markdown and code documents, one for all of them, kept across launches.
    Q_PROPERTY(double textZoom READ textZoom WRITE setTextZoom NOTIFY textZoomChanged)
    // Whether the menu's zoom commands act on the text (Markdown and code content shown).
    Q_PROPERTY(bool zoomsText READ zoomsText NOTIFY changed)
    // The address a link would hand to another application, while the person is asked; else empty.
    Q_PROPERTY(QString confirmLink READ confirmLink NOTIFY confirmChanged)
    // The application that would open it.
    Q_PROPERTY(QString confirmApp READ confirmApp NOTIFY confirmChanged)

public:
    explicit DocumentViewModel(QObject *parent = nullptr);
    ~DocumentViewModel() override;

    // The app model (tests; views take it from their engine).
    void setApp(AppModel *app);
    // Where a document's version and bytes come from: the server's files unless given (tests).
    struct Source {
        std::function<QCoro::Task<BrowserDocuments::Version>()> version;
        std::function<QCoro::Task<QByteArray>()> copy;
    };
    using SourceOf = std::function<Source(const QUuid &serverID, const QString &path)>;
    void setSource(SourceOf source);
    // The version and bytes of a file of the document's server (a picture it shows).
    Source sourceFor(const QString &path) const;
    QUuid serverID() const;
    // Which application of this computer opens an address: the desktop's unless given (tests).
    void setAppLookup(ExternalLink::AppLookup lookup) { m_lookup = std::move(lookup); }
    void classBegin() override {}
    void componentComplete() override;

    QString itemID() const;
    void setItemID(const QString &id);
    bool exists() const;
    bool isDocument() const;
    QString title() const;
    QString serverName() const;
    QString path() const;
    QString phase() const;
    QString shown() const;
    QString text() const;
    QString language() const;
    QVariantList parts() const;
    QUrl fileUrl() const { return m_fileUrl; }
    QSize imageSize() const;
    QString problemTitle() const;
    QString problemText() const;
    bool canOpenAsAdmin() const;
    QString cantShowDescription() const;
    QString fileSymbol() const;
    bool canShowInFiles() const;
    double textZoom() const;
    void setTextZoom(double zoom);
    bool zoomsText() const;
    QString confirmLink() const { return m_confirm ? m_confirm->shownAddress() : QString(); }
    QString confirmApp() const { return m_confirm ? m_confirm->app : QString(); }

    // The menu's text zoom: a step up or down the zoom ladder, or back to 1.0.
    Q_INVOKABLE void zoomTextIn();
    Q_INVOKABLE void zoomTextOut();
    Q_INVOKABLE void textActualSize();

    // Clears the problem and fetches again.
    Q_INVOKABLE void retry();
    // A Files view beside the chat the page was opened from, at the file.
    Q_INVOKABLE void showInFiles();
    // A link clicked in the document: "handled", "discarded", or "confirm" when the person is
    // first asked (confirmLink then names it and confirmOpen() opens it on the desktop).
    Q_INVOKABLE QString openLink(const QString &link);
    Q_INVOKABLE void confirmOpen();
    Q_INVOKABLE void cancelConfirm();

Q_SIGNALS:
    void itemChanged();
    void changed();
    void confirmChanged();
    void textZoomChanged();

private:
    void restart();
    void contentChanged();

    AppModel *m_app = nullptr;
    SourceOf m_source;
    QUuid m_itemID;
    std::shared_ptr<DocumentState> m_state = std::make_shared<DocumentState>();
    QUrl m_fileUrl;
    std::optional<ExternalLink> m_confirm;
    ExternalLink::AppLookup m_lookup = ExternalLink::desktopLookup();
    int m_fetches = 0;
    TaskHandle m_task;
};
