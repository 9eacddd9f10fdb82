/*
 * Answers the app's name; a variable set but empty counts as unset.
 */
#include "app/sidebar/DisplayNames.h"

#include <QtGlobal>

QString appDisplayName()
{
    const QString named = qEnvironmentVariable("VANTLE_DISPLAY_NAME");
    return named.isEmpty() ? QStringLiteral("Vantle") : named;
}
