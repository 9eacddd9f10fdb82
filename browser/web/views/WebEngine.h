#pragma once

// The web engine of the running app, for the page views: the website data store, the tabs and
// the downloads list, made once per QML engine over the engine's app model.

#include <QObject>
#include <QtQml/qqmlregistration.h>

#include <memory>

class AppModel;
class BrowserTabs;
class QJSEngine;
class QQmlEngine;
class WebDownloads;
class WebProfile;
class WebTab;

class WebEngine : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(WebDownloads *downloads READ downloads CONSTANT)

public:
    WebEngine(AppModel *app, QQmlEngine *engine, QObject *parent = nullptr);
    ~WebEngine() override;
    static WebEngine *create(QQmlEngine *engine, QJSEngine *);

    WebDownloads *downloads() const { return m_downloads; }
    BrowserTabs *tabs() const { return m_tabs.get(); }
    WebProfile *profile() const { return m_profile; }

    // The started tab of a web entry (by its id); null for documents and unknown entries.
    Q_INVOKABLE WebTab *tabFor(const QString &itemID);

private:
    void closeGoneTabs();

    AppModel *m_app;
    WebProfile *m_profile = nullptr;
    WebDownloads *m_downloads = nullptr;
    std::unique_ptr<BrowserTabs> m_tabs;
};
