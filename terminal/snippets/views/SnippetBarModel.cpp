/*
 * Decides which snippets the strip above a terminal shows and how many fit side by side. The view
 * reports the room and each chip's width, and fitting() looks those widths up in the order of
 * offered(), so the count refers to the leading chips of that list.
 */
#include "terminal/snippets/views/SnippetBarModel.h"

#include "core/Json.h"
#include "servers/ServerStore.h"
#include "terminal/snippets/SnippetLibrary.h"

SnippetBarModel::SnippetBarModel(QObject *parent) : SnippetViewModel(parent)
{
    // A different list of offered snippets can change the count even when no width or room does.
    connect(this, &SnippetViewModel::changed, this, &SnippetBarModel::fittingChanged);
}

void SnippetBarModel::setServerID(const QString &id)
{
    if (m_serverID == id)
        return;
    m_serverID = id;
    Q_EMIT changed();
}

QList<Snippet> SnippetBarModel::offered() const
{
    if (!library())
        return {};
    const auto server = store()->server(parseUuid(m_serverID));
    return server ? library()->snippets(*server) : library()->snippets();
}

QVariantList SnippetBarModel::offeredMaps() const
{
    QVariantList out;
    for (const auto &s : offered())
        out << snippetMap(s);
    return out;
}

void SnippetBarModel::setRoom(double room)
{
    if (m_room == room)
        return;
    m_room = room;
    Q_EMIT fittingChanged();
}

void SnippetBarModel::setWidth(const QString &id, double width)
{
    // -1 stands for a chip not measured yet, so a first width of 0 is still stored.
    if (m_widths.value(id, -1) == width)
        return;
    m_widths.insert(id, width);
    Q_EMIT fittingChanged();
}

int SnippetBarModel::fitting() const
{
    QList<std::optional<double>> widths;
    for (const auto &s : offered()) {
        const auto at = m_widths.constFind(uuidText(s.id));
        widths << (at == m_widths.constEnd() ? std::nullopt : std::optional<double>(*at));
    }
    return fittingCount(widths, m_room);
}

int SnippetBarModel::fittingCount(const QList<std::optional<double>> &widths, double room)
{
    // With widths 50, 60 and 70 and room 180 the limit is 180.5. The totals are 50, 114 and 188,
    // so two chips fit.
    const double limit = room + 0.5;
    if (widths.isEmpty() || !widths[0] || *widths[0] > limit)
        return 0;
    double total = *widths[0];
    for (int i = 1; i < widths.size(); ++i) {
        // Stops here even if later chips are measured, because the result counts an unbroken run
        // from the first chip.
        if (!widths[i])
            return i;
        total += *widths[i] + 4;
        if (total > limit)
            return i;
    }
    return int(widths.size());
}
