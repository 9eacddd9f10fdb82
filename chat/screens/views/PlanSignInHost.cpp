/*
 * Routes plan sign-in requests from a SessionSettings signal or a QML call into one
 * PlanSignInAction, made when QML completes the element. Until that action exists, requests are
 * dropped silently. Each request carries a follow-up to run on success.
 */
#include "chat/screens/views/PlanSignInHost.h"

#include "chat/screens/SessionSettings.h"
#include "core/Defaults.h"
#include "core/Log.h"
#include "servers/views/EngineApp.h"
#include "terminal/TerminalSizes.h"

#include <QClipboard>
#include <QDesktopServices>
#include <QGuiApplication>
#include <QUrl>

PlanSignInHost::PlanSignInHost(QObject *parent) : QObject(parent) {}

PlanSignInHost::~PlanSignInHost() = default;

void PlanSignInHost::componentComplete()
{
    AppModel *app = EngineApp::of(this);
    if (!app)
        return;
    m_action = new PlanSignInAction(*app, this);
    Q_EMIT actionChanged();
}

void PlanSignInHost::serve(SessionSettings *settings)
{
    // One settings object is served at a time: dropping the old connection keeps a repeated call
    // from raising two sign-ins, and passing null just stops serving.
    disconnect(m_served);
    if (!settings)
        return;
    // The follow-up can outlive the settings object, so both lambdas check this guard before using
    // it.
    QPointer<SessionSettings> guard(settings);
    m_served = connect(settings, &SessionSettings::planSignInRequested, this, [this, guard](const QString &agentID) {
        if (!m_action || !guard)
            return;
        m_action->showFor(guard->serverID, agentID, [guard] {
            if (guard)
                guard->planSignedIn();
        });
    });
}

void PlanSignInHost::request(const QString &serverID, const QString &agentID, const QJSValue &onSignedIn)
{
    if (!m_action)
        return;
    QJSValue callback = onSignedIn;
    m_action->showFor(QUuid::fromString(serverID), agentID, [callback]() mutable {
        if (!callback.isCallable())
            return;
        // A script exception comes back as an error value rather than a C++ throw, so it has to be
        // checked for here.
        const QJSValue outcome = callback.call();
        if (outcome.isError())
            qCWarning(lcChat) << "plan sign-in: the follow-up failed:" << outcome.toString();
    });
}

bool PlanSignInHost::openPage(const QString &address) const
{
    // Strict parsing makes a malformed address invalid instead of repairing it. A file: address
    // fails the scheme test, and a relative one such as "login" has neither scheme nor host.
    const QUrl url(address, QUrl::StrictMode);
    const QString scheme = url.scheme().toLower();
    if (!url.isValid() || url.host().isEmpty() || (scheme != QLatin1String("https") && scheme != QLatin1String("http"))) {
        qCInfo(lcChat, "plan sign-in: a page address that is not a web address was not opened");
        return false;
    }
    return QDesktopServices::openUrl(url);
}

double PlanSignInHost::terminalFontSize() const
{
    return TerminalSizes::fontSize(Defaults::shared());
}

void PlanSignInHost::pasteInto(TerminalSignIn *flow) const
{
    if (!flow)
        return;
    const QClipboard *clipboard = QGuiApplication::clipboard();
    flow->paste(clipboard ? clipboard->text() : QString());
}
