// One app profile for the end-to-end tests of several devices: the real app, started as the
// program starts it over the stores in its own home ($VANTLE_HOME) and the keyring of its own
// session bus, driven through its windows by the test that started it. The test writes one
// request a line on standard input (a JSON object) and reads one answer a line on standard output:
//
//   {"op":"wait","name":N,"text":T,"ms":M}   until an item named N (showing T, when given; else
//                                             the "index"th, from 0) is on screen in any window;
//                                             "ok", everything it shows, the objectName
//                                             of the window it is in ("window"), and for a
//                                             switch whether it is on ("checked")
//   {"op":"gone","name":N,"ms":M}             until no item named N is on screen
//   {"op":"click","name":N,"text":T,"right":true}   waits for it, then clicks its centre
//   {"op":"type","name":N,"text":T}           waits for it, then types T into it
//   {"op":"within","parent":P,"name":N,"text":T}    clicks N inside the first shown P
//   {"op":"addServer","name":..,"host":..,"port":..,"user":..,"password":..}   the add-server
//                                             wizard up to its end, the Set Up sheet cancelled
//   {"op":"escape"}, {"op":"return"}          presses Escape or Return in the window with the keyboard
//   {"op":"keys","text":K}                    presses the key sequence K ("Ctrl+Shift+N") there
//   {"op":"menu","name":M}                    moves the pointer to the title of the menu named M
//                                             in the window in front and clicks it; "ok" and
//                                             whether the menu is then open ("open")
//   {"op":"move","name":N}                    moves the pointer over the item named N
//   {"op":"picture","path":P}                 saves each window on screen as P-<n>.png
//   {"op":"appearance","text":A}              sets the app's appearance ("light", "dark", "auto") as
//                                             its settings do; "ok" and whether it draws dark ("dark")
//   {"op":"resize","width":W,"height":H}      resizes the window in front (the main window when none
//                                             has the keyboard) as a person drags its corner
//   {"op":"warnings"}                         the QML warnings so far (and forgets them)
//   {"op":"quit"}                             closes the app and ends the program
//
// Started with "--notification <user info>" (as the notification receiver starts the app for a
// clicked notification), it opens what the notification names, as the app does; once this device
// has a push target it sets the receiver to start at log-in in the profile's home, as the app does.
//
// Every answer carries "ok"; a failed one says why in "why".

#include "ViewTest.h"
#include "WindowDriver.h"

#include "app/model/AppDelegate.h"
#include "app/model/AppModel.h"
#include "app/model/PushRegistrar.h"
#include "app/model/VantleApp.h"
#include "app/shell/AppShell.h"
#include "app/shell/ReceiverStart.h"
#include "browser/WebEngineStart.h"
#include "ui/Theme.h"

#include <QElapsedTimer>
#include <QGuiApplication>
#include <QJsonDocument>
#include <QJsonObject>
#include <QKeySequence>
#include <QQuickStyle>
#include <QSocketNotifier>
#include <QTest>

#include <cstdio>
#include <iostream>
#include <memory>
#include <string>

namespace view_test {
void recordMessage(QtMsgType type, const QMessageLogContext &context, const QString &message);
}

namespace {

QtMessageHandler previous = nullptr;

void handler(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    view_test::recordMessage(type, context, message);
    if (previous)
        previous(type, context, message);
}

class Profile {
public:
    Profile() : m_shell(std::make_unique<AppShell>(VantleApp::makeModel(), true)) { m_main.setWindow(m_shell->openMain()); }
    bool started() const { return m_main.window() != nullptr; }
    AppShell &shell() const { return *m_shell; }

    QJsonObject answer(const QJsonObject &request)
    {
        const QString op = request.value("op").toString();
        const QString name = request.value("name").toString();
        const QString text = request.value("text").toString();
        const int ms = request.value("ms").toInt(20000);
        const int index = request.value("index").toInt(0);
        if (op == QLatin1String("wait")) {
            QQuickItem *found = waitFor([&] { return find(name, text, index); }, ms);
            return found ? shows(found) : failed("nothing named " + name + shownText(text) + " came on screen");
        }
        if (op == QLatin1String("gone")) {
            if (waitFor([&] { return find(name, {}) ? nullptr : m_main.window()->contentItem(); }, ms))
                return {{"ok", true}};
            return failed(name + " is still on screen");
        }
        if (op == QLatin1String("click") || op == QLatin1String("type")) {
            QQuickItem *found = waitFor([&] { return find(name, op == QLatin1String("click") ? text : QString(), index); }, ms);
            if (!found)
                return failed("nothing named " + name + " to " + op);
            // What it showed before: a click may close what holds it.
            const QJsonObject before = shows(found);
            toFront(found->window());
            if (!settle(found))
                return failed(name + " went away before it could be used");
            WindowDriver driver(found->window());
            const bool done = op == QLatin1String("click")
                ? driver.click(found, request.value("right").toBool() ? Qt::RightButton : Qt::LeftButton)
                : driver.typeInto(found, text);
            if (driver.window())
                driver.frame();
            return done ? before : failed("could not " + op + " " + name);
        }
        if (op == QLatin1String("within")) {
            const QString parent = request.value("parent").toString();
            QQuickItem *found = waitFor(
                [&] {
                    QQuickItem *outer = find(parent, {});
                    return outer ? WindowDriver::within(outer, name) : nullptr;
                },
                ms);
            if (!found)
                return failed("nothing named " + name + " in " + parent);
            const QJsonObject before = shows(found);
            toFront(found->window());
            if (!settle(found))
                return failed(name + " in " + parent + " went away before it could be used");
            WindowDriver driver(found->window());
            if (!text.isEmpty() ? !driver.typeInto(found, text) : !driver.click(found))
                return failed("could not use " + name + " in " + parent);
            if (driver.window())
                driver.frame();
            return before;
        }
        if (op == QLatin1String("addServer")) {
            const ::testing::AssertionResult added = m_main.addServerWithWizard(
                request.value("server").toString(), request.value("host").toString(),
                static_cast<quint16>(request.value("port").toInt()), request.value("user").toString(),
                request.value("password").toString());
            return added ? QJsonObject{{"ok", true}} : failed(QString::fromUtf8(added.message()));
        }
        if (op == QLatin1String("picture")) {
            // Every window on screen, as "<path>-<n>.png".
            QStringList saved;
            const QWindowList windows = QGuiApplication::topLevelWindows();
            for (QWindow *window : windows) {
                auto *quick = qobject_cast<QQuickWindow *>(window);
                const QString path = request.value("path").toString() + QStringLiteral("-%1.png").arg(saved.size());
                if (quick && quick->isVisible() && quick->grabWindow().save(path))
                    saved << path;
            }
            return {{"ok", true}, {"text", saved.join(QLatin1Char(' '))}};
        }
        if (op == QLatin1String("appearance")) {
            Theme *theme = Theme::instance();
            theme->setAppearanceText(text);
            if (theme->appearanceText() != text)
                return failed("no appearance named " + text);
            for (QWindow *window : QGuiApplication::topLevelWindows())
                if (auto *quick = qobject_cast<QQuickWindow *>(window); quick && quick->isVisible())
                    WindowDriver(quick).frame();
            return {{"ok", true}, {"dark", theme->dark()}};
        }
        if (op == QLatin1String("resize")) {
            auto *window = qobject_cast<QQuickWindow *>(QGuiApplication::focusWindow());
            if (!window)
                window = m_main.window();
            const QSize size(request.value("width").toInt(), request.value("height").toInt());
            if (size.isEmpty())
                return failed(QStringLiteral("no size to resize to"));
            window->resize(size);
            // The window manager and the layout take their turns before the frame is drawn.
            QElapsedTimer waited;
            waited.start();
            while (window->size() != size && waited.elapsed() < 2000)
                QTest::qWait(20);
            WindowDriver(window).frame();
            return {{"ok", window->size() == size},
                    {"width", window->width()},
                    {"height", window->height()},
                    {"window", window->objectName()}};
        }
        if (op == QLatin1String("escape") || op == QLatin1String("return")) {
            // To the window that has the keyboard.
            auto *window = qobject_cast<QQuickWindow *>(QGuiApplication::focusWindow());
            if (!window)
                return failed(QStringLiteral("no window has the keyboard"));
            WindowDriver(window).press(op == QLatin1String("escape") ? Qt::Key_Escape : Qt::Key_Return);
            return {{"ok", true}};
        }
        if (op == QLatin1String("keys")) {
            auto *window = qobject_cast<QQuickWindow *>(QGuiApplication::focusWindow());
            const QKeySequence keys(text);
            if (!window || keys.isEmpty())
                return failed(window ? "no keys in \"" + text + "\"" : QStringLiteral("no window has the keyboard"));
            const QKeyCombination combination = keys[0];
            WindowDriver(window).press(combination.key(), combination.keyboardModifiers());
            return {{"ok", true}};
        }
        if (op == QLatin1String("menu")) {
            auto *window = qobject_cast<QQuickWindow *>(QGuiApplication::focusWindow());
            if (!window)
                window = m_main.window();
            toFront(window);
            QQuickItem *title = menuTitle(window, name);
            if (!title)
                return failed("no menu named " + name + " in the window in front");
            const QPoint centre = title->mapToScene(QPointF(title->width() / 2, title->height() / 2)).toPoint();
            QTest::mouseMove(window, centre);
            WindowDriver(window).frame();
            QTest::mouseClick(window, Qt::LeftButton, Qt::NoModifier, centre);
            WindowDriver(window).frame();
            const QObject *menu = title->property("menu").value<QObject *>();
            return {{"ok", true}, {"open", menu && menu->property("visible").toBool()}};
        }
        if (op == QLatin1String("move")) {
            QQuickItem *found = waitFor([&] { return find(name, text, index); }, ms);
            if (!found)
                return failed("nothing named " + name + " to move to");
            QTest::mouseMove(found->window(), found->mapToScene(QPointF(found->width() / 2, found->height() / 2)).toPoint());
            WindowDriver(found->window()).frame();
            return shows(found);
        }
        if (op == QLatin1String("warnings"))
            return {{"ok", true}, {"text", view_test::takeWarnings().join(QLatin1Char('\n'))}};
        return failed("no such request: " + op);
    }

    void close()
    {
        m_shell.reset();
        view_test::drain();
    }

private:
    static QJsonObject failed(const QString &why) { return {{"ok", false}, {"why", why}}; }
    static QString shownText(const QString &text) { return text.isEmpty() ? QString() : " showing \"" + text + "\""; }
    static QJsonObject shows(QQuickItem *item)
    {
        QJsonObject shown{{"ok", true},
                          {"text", WindowDriver::textOf(item)},
                          {"all", WindowDriver::allText(item)},
                          {"window", item->window() ? item->window()->objectName() : QString()}};
        // A switch or a check box: whether it is on.
        if (const QVariant checked = item->property("checked"); checked.isValid())
            shown.insert(QStringLiteral("checked"), checked.toBool());
        return shown;
    }

    // The title in the window's menu bar of the menu named `name`.
    static QQuickItem *menuTitle(QQuickWindow *window, const QString &name)
    {
        for (QQuickItem *item : window->findChildren<QQuickItem *>()) {
            const QObject *menu = item->inherits("QQuickMenuBarItem") ? item->property("menu").value<QObject *>() : nullptr;
            if (menu && menu->objectName() == name)
                return item;
        }
        return nullptr;
    }

    // A person clicks into a window before typing there: it takes the keyboard.
    static void toFront(QQuickWindow *window)
    {
        if (window->isActive())
            return;
        window->requestActivate();
        [[maybe_unused]] const bool active = QTest::qWaitForWindowActive(window, 2000);
    }

    // A person uses what stands still: an item that just came (a tray growing under a pane, a
    // row laid out on the next frame) is waited for until its place is the same for a few frames,
    // at most two seconds. False when it went away meanwhile.
    static bool settle(QQuickItem *item)
    {
        const QPointer<QQuickItem> guard(item);
        const auto place = [&] { return item->mapRectToScene(QRectF(0, 0, item->width(), item->height())); };
        QRectF last = place();
        int still = 0;
        QElapsedTimer waited;
        waited.start();
        while (still < 3 && waited.elapsed() < 2000) {
            QTest::qWait(30);
            if (!guard)
                return false;
            const QRectF now = place();
            still = now == last ? still + 1 : 0;
            last = now;
        }
        return true;
    }

    // The first item with the name (and text, when given) shown in any of the app's windows,
    // the newest window first (a sheet's or the settings' window stands over the main one).
    static QQuickItem *find(const QString &name, const QString &text, int index = 0)
    {
        const QWindowList windows = QGuiApplication::topLevelWindows();
        for (auto at = windows.crbegin(); at != windows.crend(); ++at) {
            auto *window = qobject_cast<QQuickWindow *>(*at);
            if (!window || !window->isVisible())
                continue;
            WindowDriver driver(window);
            if (!text.isEmpty()) {
                if (QQuickItem *item = driver.itemWithText(name, text))
                    return item;
                continue;
            }
            const QList<QQuickItem *> items = driver.shown(name);
            if (index < items.size())
                return items.at(index);
        }
        return nullptr;
    }

    template <typename Find>
    static QQuickItem *waitFor(Find find, int ms)
    {
        QElapsedTimer waited;
        waited.start();
        while (true) {
            if (QQuickItem *item = find())
                return item;
            if (waited.elapsed() > ms)
                return nullptr;
            QTest::qWait(20);
        }
    }

    std::unique_ptr<AppShell> m_shell;
    WindowDriver m_main;
};

void say(const QJsonObject &answer)
{
    std::cout << QJsonDocument(answer).toJson(QJsonDocument::Compact).toStdString() << std::endl;
}

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("VANTLE_HOME")) {
        std::fprintf(stderr, "vantle_e2e_profile: VANTLE_HOME names the profile's home\n");
        return 2;
    }
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    if (qEnvironmentVariableIsEmpty("QT_QUICK_BACKEND"))
        qputenv("QT_QUICK_BACKEND", "software");
    previous = qInstallMessageHandler(handler);
    // As the app's own main: the web engine is readied before the application object exists.
    WebEngineStart::prepare();
    QGuiApplication app(argc, argv);
    QQuickStyle::setStyle(QStringLiteral("Fusion"));

    auto profile = std::make_unique<Profile>();
    if (!profile->started()) {
        say({{"ok", false}, {"why", "the main window did not load"}});
        return 1;
    }
    if (const auto opening = AppDelegate::notificationArgument(QCoreApplication::arguments()))
        profile->shell().delegate().openClicked(*opening);
    // As the app's own main, in the profile's own home: the receiver set to start at log-in once
    // this device has a push target.
    PushRegistrar &push = profile->shell().model().push();
    if (push.target())
        ReceiverStart::ensureInThisHome();
    QObject::connect(&push, &PushRegistrar::targetChanged, &app, [] { ReceiverStart::ensureInThisHome(); });
    say({{"ok", true}});

    // One request at a time: the test waits for each answer before it writes the next.
    QSocketNotifier input(0, QSocketNotifier::Read);
    QObject::connect(&input, &QSocketNotifier::activated, &app, [&] {
        input.setEnabled(false);
        std::string line;
        if (!std::getline(std::cin, line)) {
            profile->close();
            QCoreApplication::exit(0);
            return;
        }
        const QJsonObject request = QJsonDocument::fromJson(QByteArray::fromStdString(line)).object();
        if (request.value("op") == QLatin1String("quit")) {
            profile->close();
            say({{"ok", true}, {"text", view_test::takeWarnings().join(QLatin1Char('\n'))}});
            QCoreApplication::exit(0);
            return;
        }
        say(profile->answer(request));
        input.setEnabled(true);
    });
    return app.exec();
}
