#pragma once

// The screenshots' camera: draws a window in every look (theme colour and appearance) and saves
// one PNG file per look under the screen's name, counting the pictures that could not be made.

#include <QDir>
#include <QString>

#include <functional>

class QQuickWindow;

struct Look {
    const char *suffix;
    const char *themeColor;
    const char *appearance;
};

// The looks every screen is drawn in.
extern const Look looks[4];

// Runs the event loop for `ms` milliseconds.
void settle(int ms);

// Hands a screen's window and a picture's name to the camera.
using Grab = std::function<void(QQuickWindow *, const QString &)>;

class Shooter {
public:
    explicit Shooter(QDir out) : m_out(std::move(out)) {}

    // Sets `look` as the app's theme.
    static void wear(const Look &look);
    // Saves the window as it shows now as "<stem>-<look>.png".
    void save(QQuickWindow *window, const QString &stem, const Look &look);
    // The window in every look, each given `settleMs` to draw before it is saved.
    void shoot(QQuickWindow *window, const QString &stem, int settleMs);
    // The same as a callback for the screens that make their own windows.
    Grab grab(int settleMs);
    // Pictures that could not be made, each told on standard error by whoever counts it here.
    void fail(int count = 1) { m_failures += count; }
    int failures() const { return m_failures; }

    // VANTLE_SCREENS=account: only the screens whose names start with it (while working on them).
    static QString only();
    static bool wanted(const QString &stem);

private:
    QDir m_out;
    int m_failures = 0;
};
