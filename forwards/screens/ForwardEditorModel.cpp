#include "forwards/screens/ForwardEditorModel.h"

#include "app/model/AppModel.h"
#include "core/Json.h"
#include "core/TaskHandle.h"
#include "forwards/ForwardLibrary.h"
#include "forwards/ForwardRunner.h"
#include "servers/ServerStore.h"

#include <QCoreApplication>

namespace forward_editor {

QString forwardEditorText(const char *text)
{
    return QCoreApplication::translate("ForwardEditor", text);
}

bool countsAsThisMachine(const QString &host)
{
    const QString lower = host.toLower();
    return lower == QLatin1String("localhost") || lower == QLatin1String("127.0.0.1") || lower == QLatin1String("::1");
}

// Spaces and tabs only: line breaks are left as they are.
QString trimmedBlanks(const QString &text)
{
    qsizetype start = 0;
    qsizetype end = text.size();
    auto blank = [&](qsizetype i) { return text.at(i) == QLatin1Char(' ') || text.at(i) == QLatin1Char('\t'); };
    while (start < end && blank(start))
        ++start;
    while (end > start && blank(end - 1))
        --end;
    return text.mid(start, end - start);
}

bool validPort(qint64 port)
{
    return port >= 1 && port <= 65535;
}

QCoro::Task<void> afterSaving(QPointer<AppModel> app, SavedForward forward, bool isNew, bool wasOn)
{
    if (!app)
        co_return;
    QPointer<ForwardRunner> runner(&app->forwardRunner());
    if (isNew) {
        // The new forward's page shows, and it starts.
        app->setForwardSelection(ForwardSelection{forward.serverID, forward.id});
        app->setSelectedServerID(forward.serverID);
        co_await runner->start(forward);
    } else if (wasOn && runner->on().contains(forward.id)) {
        // It picks up its new ports and hosts.
        co_await runner->stop(forward.id);
        if (runner)
            co_await runner->start(forward);
    }
}

} // namespace forward_editor

using namespace forward_editor;

ForwardEditorModel::ForwardEditorModel(QObject *parent) : QObject(parent) {}

void ForwardEditorModel::setApp(AppModel *app)
{
    if (m_app == app)
        return;
    disconnect(m_storeLink);
    disconnect(m_editingLink);
    m_app = app;
    if (app) {
        m_storeLink = connect(&app->store(), &ServerStore::serversChanged, this, &ForwardEditorModel::changed);
        m_editingLink = connect(app, &AppModel::editingForwardChanged, this, [this] {
            if (m_app && m_app->editingForward() && m_app->editingForward()->identity() != m_identity)
                read();
        });
    }
    Q_EMIT appChanged();
    read();
}

void ForwardEditorModel::read()
{
    m_available = false;
    if (!m_app || !m_app->editingForward()) {
        Q_EMIT changed();
        return;
    }
    const ForwardEditing editing = *m_app->editingForward();
    m_identity = editing.identity();
    if (editing.kind == ForwardEditing::Kind::edit) {
        if (const auto forward = m_app->forwards().forward(editing.id)) {
            begin(*forward, false);
            return;
        }
    } else {
        std::optional<Server> server = editing.id.isNull() ? std::nullopt : m_app->store().server(editing.id);
        if (!server)
            server = m_app->currentServer();
        if (!server && !m_app->store().servers().isEmpty())
            server = m_app->store().servers().first();
        if (server) {
            begin(SavedForward::newFor(server->id), true);
            return;
        }
    }
    Q_EMIT changed();
}

void ForwardEditorModel::begin(const SavedForward &forward, bool isNew)
{
    m_forward = forward;
    m_isNew = isNew;
    m_available = true;
    m_nameTyped = !isNew;
    m_portsLinked = forward.listenPort == forward.targetPort;
    const QString target = forward.targetHost.toLower();
    m_advanced = !(target.isEmpty() || countsAsThisMachine(target));
    Q_EMIT changed();
}

QString ForwardEditorModel::sheetTitle() const
{
    return m_isNew ? forwardEditorText("New Forwarding") : forwardEditorText("Edit Forwarding");
}

QString ForwardEditorModel::confirmTitle() const
{
    return m_isNew ? forwardEditorText("Start") : forwardEditorText("Done");
}

bool ForwardEditorModel::canSave() const
{
    if (!m_available || trimmedBlanks(m_forward.name).isEmpty() || !validPort(m_forward.listenPort))
        return false;
    if (m_forward.kind != SavedForward::Kind::dynamic
        && (!validPort(m_forward.targetPort) || trimmedBlanks(m_forward.targetHost).isEmpty()))
        return false;
    return m_app && m_app->store().server(m_forward.serverID).has_value();
}

bool ForwardEditorModel::showsServerPicker() const
{
    return m_isNew && m_app && m_app->store().servers().size() >= 2;
}

QVariantList ForwardEditorModel::servers() const
{
    QVariantList out;
    if (m_app)
        for (const Server &server : m_app->store().servers())
            out << QVariantMap{{QStringLiteral("id"), uuidText(server.id)}, {QStringLiteral("name"), server.name}};
    return out;
}

int ForwardEditorModel::serverIndex() const
{
    if (!m_app)
        return -1;
    const auto &all = m_app->store().servers();
    for (qsizetype i = 0; i < all.size(); ++i)
        if (all[i].id == m_forward.serverID)
            return int(i);
    return -1;
}

void ForwardEditorModel::chooseServer(int index)
{
    if (!m_app || !m_isNew)
        return;
    const auto &all = m_app->store().servers();
    if (index < 0 || index >= all.size() || all[index].id == m_forward.serverID)
        return;
    m_forward.serverID = all[index].id;
    Q_EMIT changed();
}

QString ForwardEditorModel::serverName() const
{
    if (m_app)
        if (const auto server = m_app->store().server(m_forward.serverID))
            return server->name;
    return forwardEditorText("the server");
}

QVariantList ForwardEditorModel::kinds() const
{
    const QString server = serverName();
    QVariantList out;
    for (const auto kind : {SavedForward::Kind::local, SavedForward::Kind::dynamic, SavedForward::Kind::remote})
        out << QVariantMap{{QStringLiteral("kind"), SavedForward::kindText(kind)},
                           {QStringLiteral("title"), SavedForward::title(kind, server)},
                           {QStringLiteral("explanation"), SavedForward::explanation(kind, server)},
                           {QStringLiteral("chosen"), kind == m_forward.kind}};
    return out;
}

QVariantList ForwardEditorModel::portRows() const
{
    auto row = [](const QString &label, qint64 value, bool target, bool links) {
        return QVariantMap{{QStringLiteral("label"), label},
                           {QStringLiteral("value"), QString::number(value)},
                           {QStringLiteral("target"), target},
                           {QStringLiteral("links"), links}};
    };
    const QString onServer = forwardEditorText("Port on ") + serverName();
    const QString here = forwardEditorText("Port on this computer");
    switch (m_forward.kind) {
    case SavedForward::Kind::local:
        return {row(onServer, m_forward.targetPort, true, true), row(here, m_forward.listenPort, false, false)};
    case SavedForward::Kind::dynamic:
        return {row(forwardEditorText("Proxy port on this computer"), m_forward.listenPort, false, true)};
    case SavedForward::Kind::remote:
        return {row(here, m_forward.targetPort, true, true), row(onServer, m_forward.listenPort, false, false)};
    }
    return {};
}

QString ForwardEditorModel::allowOthersLabel() const
{
    if (m_forward.kind == SavedForward::Kind::remote)
        return forwardEditorText("Allow other machines on ") + serverName() + forwardEditorText("'s network");
    return forwardEditorText("Allow other devices on my network");
}

QString ForwardEditorModel::routeLine() const
{
    return m_forward.route(serverName());
}

void ForwardEditorModel::setAdvanced(bool expanded)
{
    if (m_advanced == expanded)
        return;
    m_advanced = expanded;
    Q_EMIT changed();
}

QString ForwardEditorModel::thisMachineChoice() const
{
    return m_forward.kind == SavedForward::Kind::remote ? forwardEditorText("This computer itself")
                                                        : serverName() + forwardEditorText(" itself");
}

QString ForwardEditorModel::otherMachineChoice() const
{
    return m_forward.kind == SavedForward::Kind::remote
        ? forwardEditorText("Another machine this computer can reach")
        : forwardEditorText("Another machine ") + serverName() + forwardEditorText(" can reach");
}

bool ForwardEditorModel::connectsToThisMachine() const
{
    return countsAsThisMachine(m_forward.targetHost);
}

QString ForwardEditorModel::namePrompt() const
{
    return SavedForward::portLabel(m_forward.kind, m_forward.targetPort);
}

void ForwardEditorModel::choose(const QString &kind)
{
    if (const auto named = SavedForward::kindNamed(kind))
        choose(*named);
}

void ForwardEditorModel::choose(SavedForward::Kind kind)
{
    if (kind == m_forward.kind)
        return;
    m_forward.kind = kind;
    if (kind == SavedForward::Kind::dynamic)
        m_forward.listenPort = 1080;
    else if (m_portsLinked)
        m_forward.listenPort = m_forward.targetPort;
    if (!m_nameTyped)
        m_forward.name = SavedForward::portLabel(
            kind, kind == SavedForward::Kind::dynamic ? m_forward.listenPort : m_forward.targetPort);
    Q_EMIT changed();
}

bool ForwardEditorModel::typePort(int row, const QString &text)
{
    const QVariantList rows = portRows();
    if (row < 0 || row >= rows.size())
        return false;
    bool ok = false;
    const qint64 value = text.trimmed().toLongLong(&ok);
    if (!ok)
        return false;
    const QVariantMap r = rows[row].toMap();
    setPort(value, r.value(QStringLiteral("target")).toBool(), r.value(QStringLiteral("links")).toBool());
    return true;
}

void ForwardEditorModel::setPort(qint64 value, bool target, bool linking)
{
    (target ? m_forward.targetPort : m_forward.listenPort) = value;
    if (linking) {
        if (m_portsLinked)
            (target ? m_forward.listenPort : m_forward.targetPort) = value;
    } else {
        m_portsLinked = m_forward.listenPort == m_forward.targetPort;
    }
    if (!m_nameTyped)
        m_forward.name = SavedForward::portLabel(m_forward.kind, value);
    Q_EMIT changed();
}

void ForwardEditorModel::setAllowOthers(bool on)
{
    if (on == allowOthers())
        return;
    m_forward.listenHost = on ? QStringLiteral("0.0.0.0") : QStringLiteral("localhost");
    Q_EMIT changed();
}

void ForwardEditorModel::chooseThisMachine(bool thisMachine)
{
    m_forward.targetHost = thisMachine ? QStringLiteral("localhost") : QString();
    Q_EMIT changed();
}

void ForwardEditorModel::setMachine(const QString &host)
{
    if (m_forward.targetHost == host)
        return;
    m_forward.targetHost = host;
    Q_EMIT changed();
}

void ForwardEditorModel::setName(const QString &name)
{
    m_nameTyped = true;
    if (m_forward.name == name)
        return;
    m_forward.name = name;
    Q_EMIT changed();
}

void ForwardEditorModel::setStartAutomatically(bool on)
{
    if (m_forward.startAutomatically == on)
        return;
    m_forward.startAutomatically = on;
    Q_EMIT changed();
}

void ForwardEditorModel::save()
{
    if (!m_app || !canSave())
        return;
    SavedForward forward = m_forward;
    forward.name = trimmedBlanks(forward.name);
    forward.targetHost = trimmedBlanks(forward.targetHost);
    const bool wasOn = m_app->forwardRunner().on().contains(forward.id);
    m_app->forwards().put(forward);
    // The stored copy, with its new updatedAt.
    forward = m_app->forwards().forward(forward.id).value_or(forward);
    const bool isNew = m_isNew;
    QPointer<AppModel> app(m_app);
    m_app->setEditingForward(std::nullopt);
    startTask("starting a saved forward", [app, forward, isNew, wasOn](TaskHandle) -> QCoro::Task<void> {
        co_await afterSaving(app, forward, isNew, wasOn);
    });
}

void ForwardEditorModel::cancel()
{
    if (m_app)
        m_app->setEditingForward(std::nullopt);
}
