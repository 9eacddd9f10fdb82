/*
 * Holds at most one waiting file request and answers it by calling its dialogAccept or
 * dialogReject by name. A request enters through ask, which announces the change so the panel can
 * open; choose or cancel then answers it and ends in finish, which frees the slot for the next
 * one.
 */
#include "browser/web/views/WebFileChooser.h"

#include "browser/BrowserAddress.h"

#include <QCoreApplication>
#include <QQmlEngine>
#include <QStringList>

WebFileChooser::WebFileChooser(QObject *parent) : QObject(parent) {}

WebFileChooser::~WebFileChooser()
{
    if (m_request)
        QMetaObject::invokeMethod(m_request, "dialogReject");
}

QString WebFileChooser::acceptLabel() const
{
    return QCoreApplication::translate("WebFileChooser", "Choose");
}

QString WebFileChooser::title() const
{
    const QString what = folders() ? QCoreApplication::translate("WebFileChooser", "Choose a Folder to Upload")
        : multiple()               ? QCoreApplication::translate("WebFileChooser", "Choose Files to Upload")
                                   : QCoreApplication::translate("WebFileChooser", "Choose a File to Upload");
    return m_site.isEmpty() ? what : what + QCoreApplication::translate("WebFileChooser", " to ") + m_site;
}

void WebFileChooser::ask(QObject *request, const QUrl &page)
{
    if (!request)
        return;
    // Keeps the QML engine from collecting the request while the person is still choosing; from
    // here on this class deletes it.
    QQmlEngine::setObjectOwnership(request, QQmlEngine::CppOwnership);
    const int mode = request->property("mode").toInt();
    // A second request is turned away without touching the one that waits. Mode 3 (save) falls
    // outside the range 0 to 2.
    if (m_request || mode < int(Mode::open) || mode > int(Mode::uploadFolder)) {
        QMetaObject::invokeMethod(request, "dialogReject");
        request->deleteLater();
        return;
    }
    m_request = request;
    m_mode = Mode(mode);
    m_site = page.host().isEmpty() ? QString() : browser::hostAndPort(page);
    Q_EMIT changed();
}

void WebFileChooser::choose(const QList<QUrl> &chosen)
{
    if (!m_request)
        return;
    QStringList files;
    // Without multiple choice the first local file wins: of a web link, a.txt and b.txt, just
    // a.txt is kept.
    for (const QUrl &url : chosen)
        if (url.isLocalFile() && (multiple() || files.isEmpty()))
            files << url.toLocalFile();
    if (files.isEmpty())
        QMetaObject::invokeMethod(m_request, "dialogReject");
    else
        QMetaObject::invokeMethod(m_request, "dialogAccept", Q_ARG(QStringList, files));
    finish();
}

void WebFileChooser::cancel()
{
    if (!m_request)
        return;
    QMetaObject::invokeMethod(m_request, "dialogReject");
    finish();
}

void WebFileChooser::finish()
{
    if (m_request)
        m_request->deleteLater();
    // deleteLater leaves the object alive until the event loop runs, so the pointer is cleared by
    // hand for isOpen() to be false when changed() is heard.
    m_request = nullptr;
    Q_EMIT changed();
}
