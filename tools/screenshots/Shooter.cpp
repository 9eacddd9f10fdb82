#include "Shooter.h"

#include "core/Defaults.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QQuickWindow>

#include <cstdio>

const Look looks[4] = {
    {"light", "neutral", "light"},
    {"dark", "neutral", "dark"},
    {"fern-light", "fern", "light"},
    {"ocean-dark", "ocean", "dark"},
};

void settle(int ms)
{
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < ms)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
}

void Shooter::wear(const Look &look)
{
    Defaults::shared().setString(QStringLiteral("theme.color"), QString::fromLatin1(look.themeColor));
    Defaults::shared().setString(QStringLiteral("theme.appearance"), QString::fromLatin1(look.appearance));
}

void Shooter::save(QQuickWindow *window, const QString &stem, const Look &look)
{
    const QImage image = window->grabWindow();
    const QString path = m_out.filePath(QStringLiteral("%1-%2.png").arg(stem, QString::fromLatin1(look.suffix)));
    if (image.isNull() || !image.save(path)) {
        std::fprintf(stderr, "%s: cannot write\n", qPrintable(path));
        ++m_failures;
        return;
    }
    std::printf("%s\n", qPrintable(path));
}

void Shooter::shoot(QQuickWindow *window, const QString &stem, int settleMs)
{
    for (const Look &look : looks) {
        wear(look);
        settle(settleMs);
        save(window, stem, look);
    }
}

Grab Shooter::grab(int settleMs)
{
    return [this, settleMs](QQuickWindow *window, const QString &stem) { shoot(window, stem, settleMs); };
}

QString Shooter::only()
{
    return qEnvironmentVariable("VANTLE_SCREENS");
}

bool Shooter::wanted(const QString &stem)
{
    const QString prefix = only();
    return prefix.isEmpty() || stem.startsWith(prefix);
}
