#pragma once

// Find in a web tab's page: the text sought, the matches the page reports (which one is current
// and how many there are) and the bar's words for them. The tab's page runs each search and
// reports back through the tab. Main thread only.

#include <QObject>
#include <QPointer>
#include <QtQml/qqmlregistration.h>

class WebTab;

class WebPageFind : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(WebTab *tab READ tab WRITE setTab NOTIFY tabChanged)
    Q_PROPERTY(bool open READ isOpen NOTIFY openChanged)
    Q_PROPERTY(QString query READ query NOTIFY resultChanged)
    // "2 of 7", "Not found", or nothing before an answer.
    Q_PROPERTY(QString statusText READ statusText NOTIFY resultChanged)
    // Next and Previous have something to step through.
    Q_PROPERTY(bool canStep READ canStep NOTIFY resultChanged)
    // Changes whenever the field should take the focus (and select its text) again.
    Q_PROPERTY(int focusRequest READ focusRequest NOTIFY focusRequestChanged)

public:
    explicit WebPageFind(QObject *parent = nullptr);

    WebTab *tab() const { return m_tab; }
    void setTab(WebTab *tab);
    bool isOpen() const { return m_open; }
    QString query() const { return m_query; }
    QString statusText() const;
    bool canStep() const { return m_answered && m_matches > 0; }
    int focusRequest() const { return m_focusRequest; }

    // Opens the bar (or brings the focus back to its field).
    Q_INVOKABLE void show();
    // Closes it, taking the marks off the page.
    Q_INVOKABLE void close();
    // The text sought changed: the page looks for it from the top.
    Q_INVOKABLE void setQuery(const QString &text);
    Q_INVOKABLE void next();
    Q_INVOKABLE void previous();
    // The page's answer to the last search: how many matches, and which is current (from 1).
    Q_INVOKABLE void noteResult(int matches, int active);

Q_SIGNALS:
    void tabChanged();
    void openChanged();
    void resultChanged();
    void focusRequestChanged();

private:
    void forget();
    void search(const QString &text, bool backward);

    QPointer<WebTab> m_tab;
    QMetaObject::Connection m_results;
    QMetaObject::Connection m_commits;
    QString m_query;
    int m_matches = 0;
    int m_active = 0;
    bool m_answered = false;
    bool m_open = false;
    int m_focusRequest = 0;
};
