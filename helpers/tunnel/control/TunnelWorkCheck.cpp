#include "helpers/tunnel/control/TunnelWorkCheck.h"

#include <QRegularExpression>
#include <QSet>

namespace {
bool plainText(const QString &text)
{
    if (text.isEmpty() || text.startsWith(u'-'))
        return false;
    for (const QChar c : text)
        if (c.isSpace() || c.category() == QChar::Other_Control)
            return false;
    return true;
}

std::optional<QString> hopsProblem(const QList<TunnelPlan::Hop> &hops, const QString &what)
{
    if (hops.isEmpty())
        return QStringLiteral("%1 has no hops.").arg(what);
    for (const auto &hop : hops) {
        if (!plainText(hop.host) || hop.host.size() > 253)
            return QStringLiteral("%1 has a hop with an unusable host.").arg(what);
        if (!plainText(hop.user))
            return QStringLiteral("%1 has a hop with an unusable user name.").arg(what);
        if (hop.port == 0)
            return QStringLiteral("%1 has a hop without a port.").arg(what);
    }
    return std::nullopt;
}
} // namespace

std::optional<QString> tunnelWorkProblem(const TunnelWork &work)
{
    if (work.plan)
        if (auto problem = hopsProblem(work.plan->hops, QStringLiteral("The route")))
            return problem;
    static const QRegularExpression label(QStringLiteral("^[a-z0-9]([a-z0-9-]{0,61}[a-z0-9])?$"));
    QSet<QUuid> servers;
    QSet<QString> labels;
    for (const auto &entry : work.served) {
        const QString what = QStringLiteral("The served server “%1”").arg(entry.label);
        if (!label.match(entry.label).hasMatch())
            return QStringLiteral("A served server has an unusable label.");
        if (servers.contains(entry.server) || labels.contains(entry.label))
            return QStringLiteral("%1 is listed twice.").arg(what);
        servers.insert(entry.server);
        labels.insert(entry.label);
        if (entry.forwards.isEmpty())
            continue;
        if (auto problem = hopsProblem(entry.hops, what))
            return problem;
        QSet<quint16> ports;
        for (const auto &forward : entry.forwards) {
            if (forward.listenPort == 0 || forward.targetPort == 0 || !plainText(forward.targetHost))
                return QStringLiteral("%1 has an unusable forward.").arg(what);
            if (ports.contains(forward.listenPort))
                return QStringLiteral("%1 has two forwards on port %2.").arg(what).arg(forward.listenPort);
            ports.insert(forward.listenPort);
        }
    }
    return std::nullopt;
}
