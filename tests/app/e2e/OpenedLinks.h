#pragma once

// Stands in for the desktop's browser in the end-to-end tests: while it lives, the web addresses
// the app hands to the desktop (http and https) come here instead, in order.

#include <QDesktopServices>
#include <QList>
#include <QObject>
#include <QUrl>

class OpenedLinks : public QObject {
    Q_OBJECT

public:
    OpenedLinks()
    {
        QDesktopServices::setUrlHandler(QStringLiteral("http"), this, "open");
        QDesktopServices::setUrlHandler(QStringLiteral("https"), this, "open");
    }
    ~OpenedLinks() override
    {
        QDesktopServices::unsetUrlHandler(QStringLiteral("http"));
        QDesktopServices::unsetUrlHandler(QStringLiteral("https"));
    }

    QList<QUrl> opened;

public Q_SLOTS:
    void open(const QUrl &url) { opened << url; }
};
