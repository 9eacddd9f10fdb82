/*
 * Looks up the app model and makes the SessionActionHost only when QML completes the element;
 * without an app model, host() stays null. Text from copyRequested ends on the clipboard.
 */
#include "chat/screens/views/ActionHost.h"

#include "servers/views/EngineApp.h"

#include <QClipboard>
#include <QGuiApplication>

ActionHost::ActionHost(QObject *parent) : QObject(parent) {}

ActionHost::~ActionHost() = default;

void ActionHost::componentComplete()
{
    AppModel *app = EngineApp::of(this);
    if (!app)
        return;
    m_host = new SessionActionHost(*app, this);
    connect(m_host, &SessionActionHost::copyRequested, this, &ActionHost::copy);
    Q_EMIT hostChanged();
}

void ActionHost::copy(const QString &text) const
{
    if (QClipboard *clipboard = QGuiApplication::clipboard())
        clipboard->setText(text);
}
