#include "app/window/AboutCredits.h"

QString AboutCredits::channelName(AppChannel channel)
{
    switch (channel) {
    case AppChannel::appStore:
        return QStringLiteral("Mac App Store");
    case AppChannel::testFlight:
        return QStringLiteral("TestFlight");
    case AppChannel::direct:
        break;
    case AppChannel::development:
        return QStringLiteral("Development build");
    }
    // Outside a store: on Linux, a build of the app for this system, however it came here.
    return QStringLiteral("Linux build");
}

AboutCredits AboutCredits::make(std::optional<AppChannel> channel, const QString &details)
{
    return {channelName(channel.value_or(AppChannel::direct)), details};
}

QString AboutCredits::detailsLine(const std::optional<QString> &bundleIdentifier, const std::optional<QString> &daemonVersion)
{
    return versionLine(bundleIdentifier, daemonVersion);
}
