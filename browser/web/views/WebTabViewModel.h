#pragma once

// The rules of one on-screen view of a web tab: which view draws the page (one at a time, handed
// over with a short pause), the loading line, the panel over a page that failed, the bar's
// buttons and the two modes of its address field, and the forward badge beside the address.
// WebTabView.qml lays out what it says. Main thread only.

#include <QObject>
#include <QPointer>
#include <QUrl>
#include <QUuid>
#include <QtQml/qqmlregistration.h>

#include <optional>

class AppModel;
class WebTab;

class WebTabViewModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(WebTab *tab READ tab WRITE setTab NOTIFY tabChanged)
    Q_PROPERTY(QString viewID READ viewIDText CONSTANT)
    // This view draws the page; otherwise it shows that the page is open elsewhere.
    Q_PROPERTY(bool shown READ shown NOTIFY shownChanged)
    // The loading line: its value (0 to 1) and its opacity.
    Q_PROPERTY(double lineValue READ lineValue NOTIFY pageChanged)
    Q_PROPERTY(double lineOpacity READ lineOpacity NOTIFY pageChanged)
    // The panel over the page when it couldn't be opened (empty title: none): the VPN's, which
    // only tells, before the problem's, which offers Try Again.
    Q_PROPERTY(QString panelTitle READ panelTitle NOTIFY pageChanged)
    Q_PROPERTY(QString panelText READ panelText NOTIFY pageChanged)
    Q_PROPERTY(QString panelSymbol READ panelSymbol NOTIFY pageChanged)
    Q_PROPERTY(bool panelRetries READ panelRetries NOTIFY pageChanged)
    // The address area: typing or showing the address, the text typed so far.
    Q_PROPERTY(bool typing READ typing WRITE setTyping NOTIFY typingChanged)
    Q_PROPERTY(QString typed READ typed WRITE setTyped NOTIFY typedChanged)
    // The clear button while the address is shown.
    Q_PROPERTY(bool clearShown READ clearShown NOTIFY pageChanged)
    // The forward badge's sentence (empty: no badge).
    Q_PROPERTY(QString forwardBadge READ forwardBadge NOTIFY pageChanged)
    Q_PROPERTY(QString stopHelp READ stopHelp CONSTANT)
    Q_PROPERTY(QString elsewhereTitle READ elsewhereTitle CONSTANT)

public:
    struct Line {
        double value = 0;
        double opacity = 0;
        bool operator==(const Line &) const = default;
    };
    // While loading the line shows the progress but at least this much of it.
    static constexpr double smallestLine = 0.05;
    // The pause while the page changes views, and how long a revealed forward stays marked.
    static constexpr double handOverSeconds = 0.1;
    static constexpr double revealSeconds = 2.0;

    static Line loadingLine(bool loading, double progress);
    static QString stopHelp();
    static QString elsewhereTitle();

    explicit WebTabViewModel(QObject *parent = nullptr);
    ~WebTabViewModel() override;

    WebTab *tab() const { return m_tab; }
    void setTab(WebTab *tab);
    QUuid viewID() const { return m_viewID; }
    QString viewIDText() const;
    bool shown() const;
    double lineValue() const;
    double lineOpacity() const;
    QString panelTitle() const;
    QString panelText() const;
    QString panelSymbol() const;
    bool panelRetries() const;
    bool typing() const { return m_typing; }
    void setTyping(bool typing);
    QString typed() const { return m_typed; }
    void setTyped(const QString &typed);
    bool clearShown() const;
    QString forwardBadge() const;
    // The app whose sidebar the forward badge reveals in (views take it from their engine).
    void setApp(AppModel *app);

    // The view came on screen: it takes the page when nobody holds it and starts the entry.
    Q_INVOKABLE void appear();
    // The view went: it gives the page up when it held it.
    Q_INVOKABLE void disappear();
    // Takes the page for this view: at once when nobody holds it; from another view only when
    // `force`, after a short pause in which neither draws it.
    Q_INVOKABLE void claimTab(bool force);

    Q_INVOKABLE void goBack();
    Q_INVOKABLE void goForward();
    Q_INVOKABLE void stopLoading();
    Q_INVOKABLE void reloadPage();
    Q_INVOKABLE void tryAgain();

    // The address button: the field opens with the whole address.
    Q_INVOKABLE void editAddress();
    // The clear button beside the shown address: the field opens empty.
    Q_INVOKABLE void editEmpty();
    // The field appeared: it is filled (the view then selects all of it).
    Q_INVOKABLE void beginTyping();
    // Return in the field: false (and nothing changes) when the text names no address.
    Q_INVOKABLE bool commitTyped();
    // Escape, or the field lost the focus: back to showing the address.
    Q_INVOKABLE void cancelTyping();

    // The page's zoom, a step of the zoom ladder at a time; nothing while the tab has no page.
    Q_INVOKABLE void zoomIn();
    Q_INVOKABLE void zoomOut();
    Q_INVOKABLE void actualSize();

    // The forward badge pressed: the sidebar unfolds the server, opens its forwards and marks
    // this one for a moment.
    Q_INVOKABLE void revealForward();

Q_SIGNALS:
    void tabChanged();
    void shownChanged();
    void pageChanged();
    void typingChanged();
    void typedChanged();

private:
    struct Forward {
        QUuid id;
        QUuid serverID;
        QString sentence;
    };
    std::optional<Forward> forward() const;
    void startEntry();
    void setZoom(double (*step)(double));
    void personActs();
    AppModel *app();

    QPointer<WebTab> m_tab;
    QPointer<AppModel> m_app;
    QUuid m_viewID = QUuid::createUuid();
    QString m_typed;
    bool m_typing = false;
    bool m_startEmpty = false;
    bool m_appeared = false;
    QList<QMetaObject::Connection> m_watches;
};
