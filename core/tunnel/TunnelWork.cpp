/*
 * Holds the work given to the tunnel helper: an optional plan and a list of served entries, each
 * with its hops and forwards. The fromJson and toJson pairs nest the way the types do and share
 * their keys. turning does not touch the work it is called on but returns a changed copy, keeping
 * at most one forward of a given id. The label functions at the end turn server names into
 * distinct plain labels, with assign building on tunnelLabel.
 */
#include "core/tunnel/TunnelWork.h"

#include "core/Json.h"

#include <QSet>

#include <algorithm>

namespace {
TunnelPlan::Mode modeFrom(const QString &text)
{
    if (text == u"everything")
        return TunnelPlan::Mode::everything;
    if (text == u"network")
        return TunnelPlan::Mode::network;
    // The match is exact, so "Network" fails as well. A new mode must be added here and in
    // modeText, which writes anything but network as "everything".
    json::fail(QStringLiteral("unknown tunnel mode \"%1\"").arg(text));
}
} // namespace

QString modeText(TunnelPlan::Mode mode)
{
    return mode == TunnelPlan::Mode::network ? QStringLiteral("network") : QStringLiteral("everything");
}

TunnelPlan::Login TunnelPlan::Login::fromJson(const QJsonValue &value)
{
    const auto o = json::object(value, "login");
    Login login;
    const auto kind = json::required<QString>(o, "kind");
    if (kind == u"device")
        login.kind = Kind::deviceKey;
    else if (kind == u"key")
        login.kind = Kind::savedKey;
    else if (kind == u"password")
        login.kind = Kind::password;
    else
        json::fail(QStringLiteral("unknown login kind \"%1\"").arg(kind));
    // The kind has to be settled first, as it decides which other keys matter: a saved key cannot
    // do without its fingerprint, a device key may have a public line, and a password login reads
    // neither.
    if (login.kind == Kind::savedKey)
        login.fingerprint = json::required<QString>(o, "fingerprint");
    if (login.kind != Kind::password)
        login.publicLine = json::optional<QString>(o, "publicKey").value_or(QString());
    return login;
}

QJsonObject TunnelPlan::Login::toJson() const
{
    QJsonObject o;
    json::put(o, "kind",
              kind == Kind::deviceKey      ? QStringLiteral("device")
                  : kind == Kind::savedKey ? QStringLiteral("key")
                                           : QStringLiteral("password"));
    if (kind == Kind::savedKey)
        json::put(o, "fingerprint", fingerprint);
    if (kind != Kind::password)
        json::put(o, "publicKey", publicLine);
    return o;
}

TunnelPlan::Hop TunnelPlan::Hop::fromJson(const QJsonValue &value)
{
    const auto o = json::object(value, "hop");
    Hop hop;
    hop.id = json::required<QUuid>(o, "id");
    hop.name = json::optional<QString>(o, "name").value_or(QString());
    hop.host = json::required<QString>(o, "host");
    hop.port = json::required<quint16>(o, "port");
    hop.user = json::required<QString>(o, "user");
    hop.hostKey = json::optional<QString>(o, "hostKey").value_or(QString());
    hop.login = json::required<Login>(o, "login");
    return hop;
}

QJsonObject TunnelPlan::Hop::toJson() const
{
    QJsonObject o;
    json::put(o, "id", id);
    json::put(o, "name", name);
    json::put(o, "host", host);
    json::put(o, "port", port);
    json::put(o, "user", user);
    json::put(o, "hostKey", hostKey);
    json::put(o, "login", login);
    return o;
}

TunnelPlan TunnelPlan::fromJson(const QJsonValue &value)
{
    const auto o = json::object(value, "plan");
    TunnelPlan plan;
    plan.mode = modeFrom(json::required<QString>(o, "mode"));
    plan.hops = json::requiredList<Hop>(o, "hops");
    return plan;
}

QJsonObject TunnelPlan::toJson() const
{
    QJsonObject o;
    json::put(o, "mode", modeText(mode));
    json::putList(o, "hops", hops);
    return o;
}

TunnelWork::Forward TunnelWork::Forward::fromJson(const QJsonValue &value)
{
    const auto o = json::object(value, "forward");
    Forward f;
    f.id = json::required<QUuid>(o, "id");
    f.listenPort = json::required<quint16>(o, "listenPort");
    f.targetHost = json::required<QString>(o, "targetHost");
    f.targetPort = json::required<quint16>(o, "targetPort");
    return f;
}

QJsonObject TunnelWork::Forward::toJson() const
{
    QJsonObject o;
    json::put(o, "id", id);
    json::put(o, "listenPort", listenPort);
    json::put(o, "targetHost", targetHost);
    json::put(o, "targetPort", targetPort);
    return o;
}

TunnelWork::Served TunnelWork::Served::fromJson(const QJsonValue &value)
{
    const auto o = json::object(value, "served");
    Served s;
    s.server = json::required<QUuid>(o, "server");
    s.label = json::required<QString>(o, "label");
    s.hops = json::requiredList<TunnelPlan::Hop>(o, "hops");
    s.forwards = json::requiredList<Forward>(o, "forwards");
    return s;
}

QJsonObject TunnelWork::Served::toJson() const
{
    QJsonObject o;
    json::put(o, "server", server);
    json::put(o, "label", label);
    json::putList(o, "hops", hops);
    json::putList(o, "forwards", forwards);
    return o;
}

// The pointer leads into served, so it holds only until that list changes or the work goes away.
// Null means no entry; with duplicates the first one wins.
const TunnelWork::Served *TunnelWork::servedEntry(const QUuid &server) const
{
    for (const auto &entry : served)
        if (entry.server == server)
            return &entry;
    return nullptr;
}

bool TunnelWork::isIdle() const
{
    // A plan counts as work even if its hop list is empty, while a served entry counts only once
    // it has a forward.
    if (plan)
        return false;
    for (const auto &entry : served)
        if (!entry.forwards.isEmpty())
            return false;
    return true;
}

std::optional<QUuid> TunnelWork::routeServer() const
{
    // Both tests are needed: there may be no plan, and a plan may have no server to name.
    if (plan && plan->server())
        return plan->server()->id;
    return std::nullopt;
}

bool TunnelWork::serves(const QUuid &server) const
{
    const auto *entry = servedEntry(server);
    return entry && !entry->forwards.isEmpty();
}

TunnelWork TunnelWork::fromJson(const QJsonValue &value)
{
    const auto o = json::object(value, "work");
    TunnelWork work;
    work.plan = json::optional<TunnelPlan>(o, "plan");
    work.served = json::optionalList<Served>(o, "served").value_or(QList<Served>());
    return work;
}

QJsonObject TunnelWork::toJson() const
{
    QJsonObject o;
    json::put(o, "plan", plan);
    json::putList(o, "served", served);
    return o;
}

TunnelWork TunnelWork::turning(const Forward &forward, bool on, const QUuid &server, const QString &label,
                               const QList<TunnelPlan::Hop> &hops) const
{
    TunnelWork next = *this;
    // The forward is taken out of every entry by id, also when turning on. A forward that was
    // edited or moved to another server therefore does not stay behind in its old form.
    for (auto &entry : next.served)
        entry.forwards.removeIf([&](const Forward &f) { return f.id == forward.id; });
    if (on) {
        auto entry = std::find_if(next.served.begin(), next.served.end(), [&](const Served &s) { return s.server == server; });
        if (entry == next.served.end()) {
            next.served.append(Served{server, label, hops, {}});
            // Appending may move the list's storage, which makes the earlier iterator useless, so
            // it is taken again from the end.
            entry = next.served.end() - 1;
        }
        // An entry that was already there gets the caller's current label and hops as well, which
        // then apply to its other forwards too.
        entry->label = label;
        entry->hops = hops;
        // Within one server a listening port belongs to one forward: turning on B at 5432 removes
        // A at 5432. Entries of other servers may keep the same port.
        entry->forwards.removeIf([&](const Forward &f) { return f.listenPort == forward.listenPort; });
        entry->forwards.append(forward);
    }
    // This comes last because the removals above can empty an entry. Turning off a server's last
    // forward thus drops the server, and isIdle and serves see no leftovers.
    next.served.removeIf([](const Served &s) { return s.forwards.isEmpty(); });
    return next;
}

namespace TunnelLabels {
// The order of the list matters: earlier servers get the plain label and later ones a number.
// "Web", "web!" and "WEB" become web, web-2 and web-3, so a changed order can change the labels.
QMap<QUuid, QString> assign(const QList<std::pair<QUuid, QString>> &servers)
{
    QMap<QUuid, QString> labels;
    QSet<QString> taken;
    for (const auto &[id, name] : servers) {
        // A server listed twice keeps the label of its first mention and does not use up a second
        // one.
        if (labels.contains(id))
            continue;
        const QString base = tunnelLabel(name);
        QString label = base;
        for (int n = 2; taken.contains(label); ++n) {
            const QString suffix = QStringLiteral("-%1").arg(n);
            // The cut makes room for the number: a base of 63 characters keeps 61 before "-2",
            // which gives 63 again. Numbers go on until a label is free, even if another server's
            // own name already took web-2.
            label = base.left(63 - suffix.size()) + suffix;
        }
        taken.insert(label);
        labels.insert(id, label);
    }
    return labels;
}
} // namespace TunnelLabels

QString tunnelLabel(const QString &name)
{
    QString label;
    bool dash = false;
    // The decomposition splits an accented letter into its base letter and a mark. The mark is
    // skipped without asking for a dash, so "Café Zürich" becomes cafe-zurich and not
    // cafe-zu-rich.
    for (const QChar c : name.normalized(QString::NormalizationForm_KD).toLower()) {
        if ((c >= u'a' && c <= u'z') || (c >= u'0' && c <= u'9')) {
            // A dash is only noted when a separator is met and written once another letter or
            // digit follows. Runs therefore shrink to one dash, and none stands at the start or
            // end: " a -- b " gives a-b.
            if (dash && !label.isEmpty())
                label += u'-';
            dash = false;
            label += c;
        } else if (c.category() != QChar::Mark_NonSpacing) {
            dash = true;
        }
        if (label.size() >= 63)
            break;
    }
    while (label.endsWith(u'-'))
        label.chop(1);
    // A name with no usable character, such as one in Chinese script, gets this word; assign then
    // tells several of them apart as server, server-2 and so on.
    return label.isEmpty() ? QStringLiteral("server") : label;
}
