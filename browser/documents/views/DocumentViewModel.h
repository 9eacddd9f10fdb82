#pragma once

// A browser entry's document as its view shows it: the file fetched from its server into its
// private local copy and kept current, what it shows as, and the waiting, error and can't-show
// screens with their actions. The view gives the entry's id; another id starts afresh.

#include "browser/ExternalLink.h"
#include "browser/documents/DocumentWatch.h"
#include "browser/documents/views/ZoomControl.h"
#include "files/views/AdminSheetModel.h"
#include "core/TaskHandle.h"

#include <QObject>
#include <QPointer>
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
    // An SVG's source as text (bytes that are not UTF-8 as replacement characters).
    Q_PROPERTY(QString sourceText READ sourceText NOTIFY changed)
    Q_PROPERTY(QString language READ language NOTIFY changed)
    // Markdown: [{kind: "markdown", text} or {kind: "image", source, alt}]
    Q_PROPERTY(QVariantList parts READ parts NOTIFY changed)
    // Picture, SVG and PDF: the local file the view draws, new for every fetch.
    Q_PROPERTY(QUrl fileUrl READ fileUrl NOTIFY changed)
    Q_PROPERTY(QSize imageSize READ imageSize NOTIFY changed)
    Q_PROPERTY(QString problemTitle READ problemTitle NOTIFY changed)
    Q_PROPERTY(QString problemText READ problemText NOTIFY changed)
    Q_PROPERTY(bool canOpenAsAdmin READ canOpenAsAdmin NOTIFY changed)
    // Whether what shows is the copy read as administrator.
    Q_PROPERTY(bool openedAsAdmin READ openedAsAdmin NOTIFY changed)
    // The administrator password sheet "Open as Administrator…" raises.
    Q_PROPERTY(AdminSheetModel *adminSheet READ adminSheet CONSTANT)
    Q_PROPERTY(QString cantShowDescription READ cantShowDescription NOTIFY changed)
    Q_PROPERTY(QString fileSymbol READ fileSymbol NOTIFY itemChanged)
    // "Show in Files" is offered for a page opened from a chat.
    Q_PROPERTY(bool canShowInFiles READ canShowInFiles NOTIFY itemChanged)
    // The text zoom of Markdown and code documents, one for all of them, kept across launches.
    Q_PROPERTY(double textZoom READ textZoom WRITE setTextZoom NOTIFY textZoomChanged)
    // What the menu's zoom commands act on: "text" (the text zoom of Markdown and code), "view"
    // (the picture, SVG picture or PDF on screen, which can also fit), or "" for nothing.
    Q_PROPERTY(QString zooms READ zooms NOTIFY zoomsChanged)
    // Through which the zoom commands reach the picture or PDF view shown.
    Q_PROPERTY(ZoomControl *zoomControl READ zoomControl CONSTANT)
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
    QString sourceText() const;
    QString language() const;
    QVariantList parts() const;
    QUrl fileUrl() const { return m_fileUrl; }
    QSize imageSize() const;
    QString problemTitle() const;
    QString problemText() const;
    bool canOpenAsAdmin() const;
    bool openedAsAdmin() const;
    AdminSheetModel *adminSheet() const { return m_adminSheet; }
    QString cantShowDescription() const;
    QString fileSymbol() const;
    bool canShowInFiles() const;
    double textZoom() const;
    void setTextZoom(double zoom);
    QString zooms() const;
    ZoomControl *zoomControl() const { return m_zoomControl; }
    QString confirmLink() const { return m_confirm ? m_confirm->shownAddress() : QString(); }
    QString confirmApp() const { return m_confirm ? m_confirm->app : QString(); }

    // The menu's zoom commands. For text a step up or down the zoom ladder or back to 1.0 (text
    // does not fit); otherwise the view's own zoom. Nothing happens while nothing zooms.
    // The line numbers beside a code listing of `text`.
    Q_INVOKABLE QString lineNumbers(const QString &text) const;
    Q_INVOKABLE void zoomIn();
    Q_INVOKABLE void zoomOut();
    Q_INVOKABLE void actualSize();
    Q_INVOKABLE void fit();
    // A pinch on text: the text zoom it started from times the gesture's scale, within the ladder's
    // ends and not snapped to its steps; the next pinch starts from where this one left it.
    Q_INVOKABLE void pinchText(double scale);
    Q_INVOKABLE void endPinchText();

    // Clears the problem and fetches again.
    Q_INVOKABLE void retry();
    // Reads the file through sudo (the password sheet asks when sudo needs one) and shows that
    // copy, kept in memory while the page is open.
    Q_INVOKABLE void openAsAdmin();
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
    void zoomsChanged();

private:
    void restart();
    void contentChanged();
    // The administrator copy of an entry that was closed goes with it.
    void dropClosedCopy();
    bool hasAdminCopy() const;

    QPointer<AppModel> m_app;
    SourceOf m_source;
    QUuid m_itemID;
    std::shared_ptr<DocumentState> m_state = std::make_shared<DocumentState>();
    QUrl m_fileUrl;
    std::optional<ExternalLink> m_confirm;
    ExternalLink::AppLookup m_lookup = ExternalLink::desktopLookup();
    int m_fetches = 0;
    TaskHandle m_task;
    ZoomControl *m_zoomControl = new ZoomControl(this);
    AdminSheetModel *m_adminSheet = new AdminSheetModel(this);
    bool m_showsAdminCopy = false;
    QMetaObject::Connection m_adminWatch;
    std::optional<double> m_pinchStart;
};
