/*
 * Puts a NewChatServerPicker within reach of QML, handing calls on to it and turning its values
 * into strings, maps and an index. The picker is made in componentComplete, where the engine's app
 * model is looked up; until then, or without an app model, the getters give empty values and the
 * actions do nothing. Both of the picker's signals end in the one changed(), so a moved highlight
 * refreshes the rows as well.
 */
#include "app/window/views/ServerPickerModel.h"

#include "app/model/AppModel.h"
#include "app/window/NewChatServerPicker.h"
#include "core/Defaults.h"
#include "core/Json.h"
#include "servers/ServerStore.h"
#include "servers/views/EngineApp.h"

ServerPickerModel::ServerPickerModel(QObject *parent) : QObject(parent) {}

ServerPickerModel::~ServerPickerModel() = default;

void ServerPickerModel::componentComplete()
{
    AppModel *app = EngineApp::of(this);
    if (!app)
        return;
    m_picker = new NewChatServerPicker(*app, Defaults::shared(), this);
    m_picker->dismiss = [this] { Q_EMIT dismissRequested(); };
    connect(m_picker, &NewChatServerPicker::changed, this, &ServerPickerModel::changed);
    connect(m_picker, &NewChatServerPicker::highlightedChanged, this, &ServerPickerModel::changed);
    // Bindings may have read the empty values before the picker existed, so they are told to read
    // again.
    Q_EMIT changed();
}

QString ServerPickerModel::title() const
{
    return m_picker ? m_picker->title() : QString();
}

QVariantList ServerPickerModel::rows() const
{
    QVariantList out;
    if (!m_picker)
        return out;
    // Built afresh at each read, because the highlight is part of each row's map.
    for (const auto &row : m_picker->rows())
        out << QVariantMap{{QStringLiteral("serverID"), uuidText(row.server.id)},
                           {QStringLiteral("name"), row.server.name},
                           {QStringLiteral("status"), row.status},
                           {QStringLiteral("highlighted"), m_picker->highlighted() == row.server.id}};
    return out;
}

QString ServerPickerModel::emptyText() const
{
    return m_picker ? m_picker->emptyText() : QString();
}

QString ServerPickerModel::search() const
{
    return m_picker ? m_picker->search() : QString();
}

void ServerPickerModel::setSearch(const QString &text)
{
    if (m_picker)
        m_picker->setSearch(text);
}

QString ServerPickerModel::highlightedID() const
{
    return m_picker && m_picker->highlighted() ? uuidText(*m_picker->highlighted()) : QString();
}

int ServerPickerModel::highlightedIndex() const
{
    // -1 stands both for no highlight and for a highlighted server that is not among the rows;
    // with the third row highlighted the result is 2.
    if (!m_picker || !m_picker->highlighted())
        return -1;
    const auto rows = m_picker->rows();
    for (int i = 0; i < rows.size(); ++i)
        if (rows[i].server.id == *m_picker->highlighted())
            return i;
    return -1;
}

void ServerPickerModel::appear()
{
    if (m_picker)
        m_picker->appear();
}

bool ServerPickerModel::move(int delta)
{
    return m_picker && m_picker->move(delta);
}

void ServerPickerModel::returnPressed()
{
    if (!m_picker)
        return;
    // Return may have nothing to choose, and then the press is dropped.
    if (const auto server = m_picker->returnChoice())
        m_picker->choose(*server);
}

void ServerPickerModel::choose(const QString &serverID)
{
    if (!m_picker)
        return;
    // The ID is matched against the rows listed now, so one that has left the list, or a malformed
    // one, chooses nothing.
    for (const auto &row : m_picker->rows())
        if (uuidText(row.server.id) == serverID) {
            m_picker->choose(row.server);
            return;
        }
}
