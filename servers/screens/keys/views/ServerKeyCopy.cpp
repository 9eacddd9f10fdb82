/*
 * Starts a key copy once the app and the fingerprint are both known, in whichever order they
 * arrive: the setter and componentComplete() both call startCopy(), which returns until nothing is
 * lacking.
 */
#include "servers/screens/keys/views/ServerKeyCopy.h"

#include "account/SyncService.h"
#include "app/model/AppModel.h"
#include "servers/SshKeyLibrary.h"
#include "servers/screens/keys/KeyCopyForm.h"
#include "servers/views/EngineApp.h"

ServerKeyCopy::ServerKeyCopy(QObject *parent) : QObject(parent) {}

void ServerKeyCopy::setFingerprint(const QString &value)
{
    if (value == m_fingerprint)
        return;
    m_fingerprint = value;
    Q_EMIT fingerprintChanged();
    startCopy();
}

void ServerKeyCopy::componentComplete()
{
    m_app = EngineApp::of(this);
    startCopy();
}

void ServerKeyCopy::startCopy()
{
    // One copy per sheet: the fingerprint is set once, after the sheet is made.
    if (m_form || !m_app || m_fingerprint.isEmpty())
        return;
    // For a key the library does not list, no form is made and the sheet has nothing to show.
    const auto key = m_app->sshKeys().key(m_fingerprint);
    if (!key)
        return;
    m_form = new KeyCopyForm(
        &m_app->sshKeys(), &m_app->sync(), KeyCopyAccount::of(m_app->sync()), *key, [this] { Q_EMIT copied(); }, this);
    connect(m_form, &KeyCopyForm::finished, this, &ServerKeyCopy::finished);
    Q_EMIT formChanged();
    // Started last, so that listeners are connected and the view has the form before the copy can
    // report anything.
    m_form->start();
}
