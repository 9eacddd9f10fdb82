/*
 * Converts the appearance choice to and from its stored text, gives its settings title and decides
 * whether to draw dark. stored finds the choice through fromRaw; isDark combines a choice with the
 * system's scheme, which the caller passes in.
 */
#include "ui/model/ThemeAppearance.h"

#include "core/Defaults.h"

#include <QCoreApplication>

namespace ThemeAppearances {

const QList<ThemeAppearance> &all()
{
    static const QList<ThemeAppearance> list{ThemeAppearance::automatic, ThemeAppearance::light, ThemeAppearance::dark};
    return list;
}

QString rawValue(ThemeAppearance appearance)
{
    switch (appearance) {
    case ThemeAppearance::automatic:
        return QStringLiteral("auto");
    case ThemeAppearance::light:
        return QStringLiteral("light");
    case ThemeAppearance::dark:
        return QStringLiteral("dark");
    }
    return QStringLiteral("auto");
}

// Searches only all(), so a new choice needs an entry there as well as a case in each switch;
// otherwise its stored text would read back as automatic.
std::optional<ThemeAppearance> fromRaw(const QString &raw)
{
    for (ThemeAppearance appearance : all())
        if (rawValue(appearance) == raw)
            return appearance;
    return std::nullopt;
}

ThemeAppearance stored(const Defaults &defaults)
{
    if (const auto raw = defaults.stringValue(QString::fromLatin1(defaultsKey)))
        if (const auto appearance = fromRaw(*raw))
            return *appearance;
    return ThemeAppearance::automatic;
}

QString title(ThemeAppearance appearance)
{
    switch (appearance) {
    case ThemeAppearance::automatic:
        // The context and the English text together are the lookup key: changing either loses the
        // existing translation, and Qt then returns the English text.
        return QCoreApplication::translate("ThemeAppearance", "System");
    case ThemeAppearance::light:
        return QCoreApplication::translate("ThemeAppearance", "Light");
    case ThemeAppearance::dark:
        return QCoreApplication::translate("ThemeAppearance", "Dark");
    }
    return {};
}

bool isDark(ThemeAppearance appearance, bool systemDark)
{
    switch (appearance) {
    case ThemeAppearance::automatic:
        return systemDark;
    case ThemeAppearance::light:
        return false;
    case ThemeAppearance::dark:
        return true;
    }
    return systemDark;
}

} // namespace ThemeAppearances
