/*
 * Presents one server's colour and icon choices as variant maps and writes the chosen one back
 * through the app model. Nothing is cached: each property read looks the server up and builds its
 * result anew. The store's change signal is passed on as `changed`, which makes bound views read
 * everything again. Without an app or a known server, reads give empty values and writes do
 * nothing.
 */
#include "app/sidebar/ServerLookChoices.h"

#include "app/model/AppModel.h"
#include "app/sidebar/ServerColorChoice.h"
#include "app/sidebar/ServerColorSaves.h"
#include "app/sidebar/ServerIconChoice.h"
#include "core/Json.h"
#include "servers/ServerLook.h"
#include "servers/ServerStore.h"

namespace {

// The look of `server` drawn with its colour or icon replaced.
QVariantMap preview(const Server &server)
{
    const ServerLook::Palette palette = ServerLook::palette(server);
    const ServerLook::Glyph glyph = ServerLook::glyph(server);
    QStringList colors;
    for (const SRGB &stop : palette.colors)
        colors << stop.hex();
    // The glyph text has the same form as a stored icon, prefix included, so a view can read both
    // alike. A palette without its own symbol colour gets white.
    return {{QStringLiteral("colors"), colors},
            {QStringLiteral("glyph"),
             glyph.kind == ServerLook::Glyph::Kind::logo ? QStringLiteral("logo:") + glyph.name : glyph.name},
            {QStringLiteral("symbolColor"), palette.symbolSRGB ? palette.symbolSRGB->hex() : QStringLiteral("#ffffff")}};
}

QVariantMap colorChoice(const Server &server, const ServerColorChoice::Choice &choice)
{
    // The choice is applied to a copy, so the preview shows the whole look, for instance a new
    // colour under the current icon, without touching the record.
    Server copy = server;
    copy.color = ServerColorChoice::storedForm(choice);
    QVariantMap out = preview(copy);
    out.insert(QStringLiteral("id"), copy.color.value_or(QString()));
    out.insert(QStringLiteral("title"), ServerColorChoice::title(choice));
    // Asks about the original server; the copy already carries this choice and would match it
    // every time.
    out.insert(QStringLiteral("selected"), ServerColorChoice::isSelected(choice, server));
    // The swatch holds the choice's own stops and stays empty for Automatic, whereas "colors"
    // holds what the server would really be drawn with.
    QStringList swatch;
    if (choice)
        for (const SRGB &stop : choice->colors)
            swatch << stop.hex();
    out.insert(QStringLiteral("swatch"), swatch);
    return out;
}

QVariantMap iconChoice(const Server &server, const ServerIconChoice::Choice &choice)
{
    Server copy = server;
    copy.icon = choice.storedForm();
    QVariantMap out = preview(copy);
    out.insert(QStringLiteral("id"), copy.icon.value_or(QString()));
    out.insert(QStringLiteral("title"), choice.title);
    out.insert(QStringLiteral("selected"), ServerIconChoice::isSelected(choice, server));
    return out;
}

} // namespace

ServerLookChoices::ServerLookChoices(QObject *parent) : QObject(parent) {}

AppModel *ServerLookChoices::app() const
{
    return m_app;
}

void ServerLookChoices::setApp(AppModel *app)
{
    if (m_app == app)
        return;
    // The old store must be let go first, or its changes would go on refreshing this object after
    // the switch.
    disconnect(m_watch);
    m_app = app;
    if (app)
        m_watch = connect(&app->store(), &ServerStore::serversChanged, this, &ServerLookChoices::changed);
    Q_EMIT appChanged();
    Q_EMIT changed();
}

QString ServerLookChoices::serverID() const
{
    return m_serverID.isNull() ? QString() : uuidText(m_serverID);
}

void ServerLookChoices::setServerID(const QString &serverID)
{
    // Text that is no UUID becomes the null id, which reads as no server. Comparing ids rather
    // than texts means another spelling of the same id signals nothing.
    const QUuid id = QUuid::fromString(serverID);
    if (id == m_serverID)
        return;
    m_serverID = id;
    Q_EMIT serverIDChanged();
    Q_EMIT changed();
}

std::optional<Server> ServerLookChoices::current() const
{
    // The other readers rely on this check: a value from here proves that `m_app` is set, so
    // `customColors` can use it directly.
    if (!m_app || m_serverID.isNull())
        return std::nullopt;
    return m_app->store().server(m_serverID);
}

bool ServerLookChoices::exists() const
{
    return current().has_value();
}

QString ServerLookChoices::serverName() const
{
    const auto server = current();
    return server ? server->name : QString();
}

QVariantMap ServerLookChoices::automaticColor() const
{
    const auto server = current();
    return server ? colorChoice(*server, std::nullopt) : QVariantMap{};
}

QVariantList ServerLookChoices::namedColors() const
{
    QVariantList out;
    if (const auto server = current())
        for (const ServerLook::Palette &palette : ServerLook::palettes())
            out << colorChoice(*server, palette);
    return out;
}

QVariantList ServerLookChoices::customColors() const
{
    QVariantList out;
    // The saved list is read from the store each time, so a colour given to another server shows
    // up here after the next `changed`.
    if (const auto server = current())
        for (const ServerLook::Palette &palette : ServerColorChoice::custom(*server, m_app->store().servers()))
            out << colorChoice(*server, palette);
    return out;
}

QVariantMap ServerLookChoices::automaticIcon() const
{
    const auto server = current();
    return server ? iconChoice(*server, ServerIconChoice::automatic()) : QVariantMap{};
}

QVariantList ServerLookChoices::symbols() const
{
    QVariantList out;
    if (const auto server = current())
        for (const auto &choice : ServerIconChoice::symbols())
            out << iconChoice(*server, choice);
    return out;
}

QVariantList ServerLookChoices::logos() const
{
    QVariantList out;
    if (const auto server = current())
        for (const auto &choice : ServerIconChoice::logos())
            out << iconChoice(*server, choice);
    return out;
}

QString ServerLookChoices::automaticCaption() const
{
    const auto server = current();
    return server ? ServerIconChoice::automaticCaption(*server) : QString();
}

QString ServerLookChoices::baseColor() const
{
    const auto server = current();
    return server ? ServerLook::palette(*server).base.hex() : QString();
}

QString ServerLookChoices::color() const
{
    const auto server = current();
    return server ? server->color.value_or(QString()) : QString();
}

void ServerLookChoices::chooseColor(const QString &id)
{
    if (!m_app || !current())
        return;
    // Empty text is turned into no value, so Automatic clears the record's colour instead of
    // storing an empty string.
    m_app->setServerColor(id.isEmpty() ? std::nullopt : std::optional<QString>(id), m_serverID);
}

void ServerLookChoices::pickColor(double red, double green, double blue)
{
    if (!m_app || !current())
        return;
    // The waiting save belongs to the app model's shared instance, so it survives this object,
    // such as when a picker closes within the 0.3 s rest.
    ServerColorSaves::of(*m_app).pick(m_serverID, ServerColorSaves::colorText(red, green, blue));
}

void ServerLookChoices::chooseIcon(const QString &icon)
{
    if (!m_app || !current())
        return;
    // The text is passed on as given; the ids in the icon maps are already in stored form.
    m_app->setServerIcon(icon.isEmpty() ? std::nullopt : std::optional<QString>(icon), m_serverID);
}
