/*
 * Tells QML what to show about a draft chat, from the app model, the server store and the draft's
 * session. The app is looked up once the component is complete; before that the server list is
 * empty and the actions do nothing. The sources share one changed signal, so views read all
 * properties again. A draft set from outside and one followed from the app both pass through
 * setDraft.
 */
#include "chat/controls/views/DraftViewsModel.h"

#include "app/model/AppModel.h"
#include "chat/controls/DraftModel.h"
#include "chat/session/SessionModel.h"
#include "core/Json.h"
#include "core/TaskHandle.h"
#include "connection/ServerConnection.h"
#include "files/FolderPicker.h"
#include "servers/ServerStore.h"
#include "servers/views/EngineApp.h"

DraftViewsModel::DraftViewsModel(QObject *parent) : QObject(parent) {}

void DraftViewsModel::componentComplete()
{
    m_app = EngineApp::of(this);
    if (m_app) {
        connect(m_app, &AppModel::showingDraftChanged, this, &DraftViewsModel::changed);
        connect(&m_app->store(), &ServerStore::serversChanged, this, &DraftViewsModel::changed);
        // Read here alone, after QML has assigned the initial properties; a later change of
        // followsApp has no effect.
        if (m_followsApp) {
            connect(m_app, &AppModel::draftChanged, this, [this] { setDraft(m_app ? m_app->draft() : nullptr); });
            // The signal reports later drafts, so the present one is taken at once.
            setDraft(m_app->draft());
        }
    }
    Q_EMIT changed();
}

QObject *DraftViewsModel::draft() const
{
    return m_draft;
}

void DraftViewsModel::setDraft(QObject *draft)
{
    // An object of another type casts to null and so clears the draft.
    auto *model = qobject_cast<SessionModel *>(draft);
    if (model == m_draft)
        return;
    // Without this a replaced draft would go on triggering changed. At first both handles are
    // empty and disconnecting does nothing.
    disconnect(m_text);
    disconnect(m_info);
    m_draft = model;
    if (m_draft) {
        m_text = connect(m_draft, &SessionModel::composerTextChanged, this, &DraftViewsModel::changed);
        m_info = connect(m_draft, &SessionModel::infoChanged, this, &DraftViewsModel::changed);
    }
    Q_EMIT changed();
}

QString DraftViewsModel::preview() const
{
    if (!m_draft)
        return {};
    return DraftModel::preview(m_draft->composerText(), m_app && m_app->showingDraft()).value_or(QString());
}

QString DraftViewsModel::folderLabel() const
{
    return DraftModel::folderLabel(m_draft ? m_draft->info().cwd : QString());
}

QVariantList DraftViewsModel::servers() const
{
    QVariantList out;
    if (m_app)
        for (const Server &server : m_app->store().servers())
            out << QVariantMap{{QStringLiteral("id"), uuidText(server.id)}, {QStringLiteral("name"), server.name}};
    return out;
}

void DraftViewsModel::moveTo(const QString &serverID)
{
    if (!m_app)
        return;
    if (const auto server = m_app->store().server(QUuid(serverID)))
        m_app->newChat(*server);
}

FolderPicker *DraftViewsModel::makeFolderPicker()
{
    if (!m_app || !m_draft || !m_draft->connection)
        return nullptr;
    // Deleted later and not at once, since the old picker may be in the middle of emitting a
    // signal.
    if (m_picker)
        m_picker->deleteLater();
    ServerConnection &connection = m_app->connection(m_draft->connection->serverID());
    m_picker = new FolderPicker(FolderPicker::listerFor(connection), tr("Choose Folder"), false, m_draft->info().cwd, this);
    // The choice goes to the draft the picker was made for, even if m_draft has moved on since.
    QPointer<SessionModel> draft = m_draft;
    connect(m_picker, &FolderPicker::chosen, this, [draft](const QString &path) {
        startTask("choosing a draft's folder", [draft, path](TaskHandle) -> QCoro::Task<void> {
            if (draft)
                co_await draft->setCwd(path);
        });
    });
    return m_picker;
}
