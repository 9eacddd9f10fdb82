#include "chat/looks/WrenStatus.h"

#include "core/Defaults.h"
#include "connection/ServerConnection.h"

#include <QCoreApplication>
#include <QStringList>

#include <algorithm>
#include <cmath>

namespace {

QString statusText(const char *text)
{
    return QCoreApplication::translate("WrenStatus", text);
}

// Halves away from zero.
double roundAway(double v)
{
    return std::round(v);
}

double snap(double points, double displayScale)
{
    return displayScale > 0 ? roundAway(points * displayScale) / displayScale : points;
}

} // namespace

WrenStatus WrenStatus::from(const SessionInfo &info, bool sleeps)
{
    WrenStatus s;
    if (sleeps || info.status == SessionStatus::closed)
        s.state = PixelWren::State::asleep;
    else if (info.status == SessionStatus::working)
        s.state = PixelWren::State::working;
    else if (info.status == SessionStatus::needsApproval)
        s.state = PixelWren::State::needsYou;
    s.failed = info.status == SessionStatus::error;
    s.unread = info.unread.value_or(false);
    return s;
}

std::optional<WrenStatus::Mark> WrenStatus::mark() const
{
    if (state == PixelWren::State::needsYou)
        return Mark::needsYou;
    if (failed)
        return Mark::failed;
    if (unread)
        return Mark::unread;
    if (state == PixelWren::State::asleep)
        return Mark::asleep;
    return std::nullopt;
}

std::optional<WrenStatus::Mark> WrenStatus::headerMark() const
{
    if (state == PixelWren::State::needsYou)
        return Mark::needsYou;
    if (failed)
        return Mark::failed;
    if (state == PixelWren::State::asleep)
        return Mark::asleep;
    return std::nullopt;
}

QString WrenStatus::spokenText() const
{
    QStringList parts;
    switch (state) {
    case PixelWren::State::idle:
        break;
    case PixelWren::State::needsYou:
        parts << statusText("Needs you");
        break;
    case PixelWren::State::asleep:
        parts << statusText("Asleep");
        break;
    case PixelWren::State::working:
        parts << statusText("Working");
        break;
    }
    if (failed)
        parts << statusText("Error");
    if (unread)
        parts << statusText("Unread");
    return parts.join(QStringLiteral(", "));
}

QString markName(std::optional<WrenStatus::Mark> mark)
{
    if (!mark)
        return {};
    switch (*mark) {
    case WrenStatus::Mark::needsYou:
        return QStringLiteral("needs_you");
    case WrenStatus::Mark::failed:
        return QStringLiteral("failed");
    case WrenStatus::Mark::unread:
        return QStringLiteral("unread");
    case WrenStatus::Mark::asleep:
        return QStringLiteral("asleep");
    }
    return {};
}

bool wrenSleeps(const ServerConnection &connection, const QString &chatID)
{
    const auto &state = connection.state();
    if (state.is(ServerConnection::State::Kind::failed) || state.is(ServerConnection::State::Kind::noDaemon))
        return true;
    return std::any_of(connection.archived().cbegin(), connection.archived().cend(),
                       [&chatID](const SessionInfo &chat) { return chat.id == chatID; });
}

ChatIconStyle storedChatIconStyle(const Defaults &defaults)
{
    return defaults.stringValue(QStringLiteral("chatIcons")) == QLatin1String("plain") ? ChatIconStyle::plain
                                                                                       : ChatIconStyle::wrens;
}

double wrenPhaseOffset(const QString &chatID)
{
    quint32 hash = 2166136261u;
    for (const char byte : chatID.toUtf8()) {
        hash ^= quint8(byte);
        hash *= 16777619u;
    }
    return double(hash % 4000u) / 1000.0;
}

namespace WrenGeometry {

int rowDevicePixels(double sidebarScale, double displayScale)
{
    return std::max(1, int(roundAway(sidebarScale * displayScale)));
}

int headerDevicePixels(double displayScale)
{
    return std::max(1, int(std::floor(1.5 * displayScale)));
}

int peerDevicePixels(double side, double displayScale, qint64 gridSize)
{
    if (side <= 0)
        return headerDevicePixels(displayScale);
    // Halves away from zero.
    return std::max(1, int(std::round(side * displayScale / double(std::max<qint64>(1, gridSize)))));
}

double centringOffset(qint64 size, qint64 top, qint64 bottom, int devicePixels, double displayScale)
{
    const double device = (double(size) / 2 - double(top + bottom + 1) / 2) * devicePixels;
    return displayScale > 0 ? roundAway(device) / displayScale : 0;
}

QPair<double, double> slotCircle(int devicePixels, double displayScale)
{
    const double c = devicePixels / displayScale * 15.5;
    return {snap(2.5, displayScale), snap(c - 3.5, displayScale)};
}

QPair<double, double> slotPicture(double w, double h, int devicePixels, double displayScale)
{
    const double c = devicePixels / displayScale * 15.5;
    return {snap((12 - w) / 2, displayScale), snap(c - h / 2, displayScale)};
}

int tileDevicePixels(qint64 size, double displayScale)
{
    return size > 0 ? std::max(1, int(std::floor(displayScale * (72.0 / double(size))))) : 1;
}

int bigDevicePixels(double displayScale)
{
    return std::max(1, int(std::floor(6 * displayScale)));
}

double tileSpacing(double width)
{
    const int n = std::max(1, int(std::floor((width - 44) / 88)));
    return std::clamp((width - 60 - 80.0 * n) / n, 8.0, 16.0);
}

double centredTileOffset(int index, int count, double tile, double spacing, double width, double leading, double trailing)
{
    if (count <= 0 || width <= 0)
        return -leading;
    const int at = std::clamp(index, 0, count - 1);
    const double content = count * tile + (count - 1) * spacing;
    const double first = -leading;
    const double last = std::max(first, content + trailing - width);
    return std::clamp(at * (tile + spacing) + tile / 2 - width / 2, first, last);
}

QSizeF HeaderTitle::size(std::optional<double> proposedWidth) const
{
    const double needed = title.width() + (centred ? 2 * full : slot);
    const double width = proposedWidth && std::isfinite(*proposedWidth) && *proposedWidth < needed ? *proposedWidth : needed;
    return QSizeF(width, std::max(title.height(), hasWren ? wren.height() : 0.0));
}

QPair<double, double> HeaderTitle::placeTitle(double boundsWidth) const
{
    const double tw = std::max(0.0, std::min(title.width(), boundsWidth - slot));
    const double x = centred ? std::max(slot, (boundsWidth - tw) / 2) : slot;
    return {x, tw};
}

} // namespace WrenGeometry
