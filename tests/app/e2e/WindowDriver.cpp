/*
 * Turns object names into items visible on screen, then sends mouse, key and drag events to the
 * window at those items. Lookups by name start in shown(), which item(), itemWithText() and
 * waitFor() build on. The pointer actions keep one order: check that the item shows, wait for
 * layout, scroll it into view, and only then work out its centre, since the earlier steps can move
 * it. typeInto() reaches its field through click(), and the wizard methods chain all of these,
 * reporting the first step that failed. The one shared state is the window pointer, which reads as
 * null once the window is destroyed.
 */
#include "WindowDriver.h"

#include "ViewTest.h"

#include <QGuiApplication>
#include <QKeyEvent>
#include <QMimeData>
#include <QTest>
#include <QtQuickTest/quicktest.h>

#include <algorithm>
#include <functional>

namespace {

// The item an object stands for on screen: itself, or a popup's own item (a popup, menu or
// dialog is no item; what it shows hangs under its content item's parent).
QQuickItem *asItem(QObject *object)
{
    if (auto *item = qobject_cast<QQuickItem *>(object))
        return item;
    // A closed popup, or an object without an "opened" property, gives false here and so counts as
    // having no item.
    if (object->property("opened").toBool())
        if (auto *content = object->property("contentItem").value<QQuickItem *>())
            return content->parentItem() ? content->parentItem() : content;
    // The parent is preferred so that what sits beside the content item in the popup is covered
    // too.
    return nullptr;
}

// Scrolled or clipped out of view still counts as on screen, which is why clicks and drops call
// scrollIntoView() afterwards.
bool onScreen(const QQuickItem *item)
{
    // Opacity is each item's own value, so the ancestors must be walked: an item at opacity 1
    // under a parent at 0 can't be seen.
    for (const QQuickItem *i = item; i; i = i->parentItem())
        if (!i->isVisible() || i->opacity() <= 0)
            return false;
    return item->window() != nullptr;
}

// Waits until the window has laid out what changed: its layouts place their items when the window
// polishes them, just before it draws, so an item that has just come in still sits where it was
// made (a row's buttons one over another) until then. A person clicks what the window has drawn.
bool laidOut(const QQuickWindow *window)
{
    return QQuickTest::qWaitForPolish(window, 30000);
}

// Scrolls each flickable around the item until the item stands in its view, as a person scrolls a
// sheet to reach a button below its fold before clicking it.
void scrollIntoView(QQuickItem *item)
{
    bool moved = false;
    // Runs from the innermost flickable outwards and maps the item afresh for each, so an outer
    // one works from where the inner one left the item.
    for (QQuickItem *i = item->parentItem(); i; i = i->parentItem()) {
        if (!i->inherits("QQuickFlickable"))
            continue;
        // In the flickable's own coordinates, the visible part runs from 0 to its height, whatever
        // contentY is.
        const QRectF rect = item->mapRectToItem(i, QRectF(0, 0, item->width(), item->height()));
        const double contentY = i->property("contentY").toDouble();
        const double top = i->property("originY").toDouble();
        // The furthest contentY allowed. Content shorter than the view gives bottom equal to top,
        // so nothing scrolls.
        const double bottom = top + std::max(0.0, i->property("contentHeight").toDouble() - i->height());
        // Scrolls just far enough, plus a margin of 8. With a view 400 high at contentY 0 and an
        // item ending at 450, the target is 0 + 450 - 400 + 8 = 58; if the content is 455 high,
        // the clamp below cuts that to 55.
        double to = contentY;
        if (rect.bottom() > i->height())
            to = contentY + rect.bottom() - i->height() + 8;
        else if (rect.top() < 0)
            to = contentY + rect.top() - 8;
        to = std::clamp(to, top, std::max(top, bottom));
        if (to != contentY) {
            i->setProperty("contentY", to);
            moved = true;
        }
    }
    if (moved)
        view_test::drain();
}

} // namespace

QList<QQuickItem *> WindowDriver::shown(const QString &objectName) const
{
    QList<QQuickItem *> items;
    if (!m_window)
        return items;
    for (QObject *object : view_test::findAll(m_window->contentItem(), objectName)) {
        QQuickItem *item = asItem(object);
        if (item && onScreen(item))
            items << item;
    }
    // Popups and menus live in the window's overlay, under the content item's parent.
    if (QQuickItem *root = m_window->contentItem()->parentItem()) {
        // This root is above the content item, so the search can meet the same items again; the
        // contains() check keeps them from being listed twice. Content items stay ahead of popups,
        // which decides what item() returns.
        for (QObject *object : view_test::findAll(root, objectName)) {
            QQuickItem *item = asItem(object);
            if (item && onScreen(item) && !items.contains(item))
                items << item;
        }
    }
    return items;
}

QQuickItem *WindowDriver::item(const QString &objectName) const
{
    const QList<QQuickItem *> items = shown(objectName);
    return items.isEmpty() ? nullptr : items.first();
}

QQuickItem *WindowDriver::within(QQuickItem *parent, const QString &objectName)
{
    if (!parent)
        return nullptr;
    // Searches only below the given parent, so a name used elsewhere in the window can't match.
    for (QObject *object : view_test::findAll(parent, objectName)) {
        QQuickItem *item = asItem(object);
        if (item && onScreen(item))
            return item;
    }
    return nullptr;
}

QQuickItem *WindowDriver::itemWithText(const QString &objectName, const QString &text) const
{
    // A match is the item's own text or one whole line of the texts under it: "Web" finds a row
    // holding a label "Web", but not one whose label is "Web server".
    for (QQuickItem *item : shown(objectName))
        if (textOf(item) == text || allText(item).split(QLatin1Char('\n')).contains(text))
            return item;
    return nullptr;
}

QQuickItem *WindowDriver::waitFor(const QString &objectName, int ms) const
{
    QQuickItem *found = nullptr;
    // The condition stores what it finds, so the item returned is the one that ended the wait.
    if (!QTest::qWaitFor([&] { return (found = item(objectName)) != nullptr; }, ms))
        return nullptr;
    return found;
}

bool WindowDriver::click(QQuickItem *target, Qt::MouseButton button) const
{
    // Null is accepted, so a failed lookup can be passed straight in and comes back as false.
    if (!target || !m_window || !onScreen(target))
        return false;
    if (!laidOut(m_window))
        return false;
    scrollIntoView(target);
    const QPointF centre = target->mapToScene(QPointF(target->width() / 2, target->height() / 2));
    QTest::mouseClick(m_window, button, Qt::NoModifier, centre.toPoint());
    view_test::drain();
    // True means the click was sent, not that anything reacted to it.
    return true;
}

bool WindowDriver::typeInto(QQuickItem *target, const QString &text) const
{
    if (!target)
        return false;
    // A composite control exposes its inner text item as "field"; without one, the target itself
    // is used.
    if (auto *field = target->property("field").value<QQuickItem *>())
        target = field;
    if (!click(target))
        return false;
    target->forceActiveFocus();
    // With the old text selected, the first character typed replaces it. An empty text sends no
    // characters, so the old text stays, selected.
    QTest::keyClick(m_window, Qt::Key_A, Qt::ControlModifier);
    // Each character as a key press and release carrying its text, as a keyboard sends it.
    for (const QChar c : text) {
        QKeyEvent down(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QString(c));
        QKeyEvent up(QEvent::KeyRelease, Qt::Key_unknown, Qt::NoModifier, QString(c));
        QGuiApplication::sendEvent(m_window, &down);
        QGuiApplication::sendEvent(m_window, &up);
    }
    view_test::drain();
    return true;
}

bool WindowDriver::dropFiles(QQuickItem *target, const QList<QUrl> &files) const
{
    if (!target || !m_window || !onScreen(target))
        return false;
    if (!laidOut(m_window))
        return false;
    scrollIntoView(target);
    const QPoint at = target->mapToScene(QPointF(target->width() / 2, target->height() / 2)).toPoint();
    QMimeData data;
    data.setUrls(files);
    // The enter must come first: Qt Quick uses it to find the item that takes the drag, and the
    // move and drop follow to that item. The data can live on the stack because sendEvent()
    // returns only after delivery.
    QDragEnterEvent enter(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QGuiApplication::sendEvent(m_window, &enter);
    QDragMoveEvent move(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QGuiApplication::sendEvent(m_window, &move);
    QDropEvent drop(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QGuiApplication::sendEvent(m_window, &drop);
    view_test::drain();
    // Unlike click(), this reports whether the drop was accepted.
    return drop.isAccepted();
}

void WindowDriver::frame() const
{
    // Grabbing forces a render; the image itself is discarded.
    if (m_window)
        m_window->grabWindow();
    view_test::drain();
}

void WindowDriver::press(Qt::Key key, Qt::KeyboardModifiers modifiers) const
{
    QTest::keyClick(m_window, key, modifiers);
    view_test::drain();
}

QString WindowDriver::textOf(const QObject *item)
{
    // An empty "text" falls through to "title", and an object with neither gives an empty string.
    // The item must not be null.
    const QVariant text = item->property("text");
    if (text.isValid() && !text.toString().isEmpty())
        return text.toString();
    return item->property("title").toString();
}

QString WindowDriver::allText(const QQuickItem *item)
{
    // Nothing on screen reads as no text (a failure's message asks for what may not be there).
    if (!item)
        return {};
    QStringList texts;
    const QString own = textOf(item);
    if (!own.isEmpty())
        texts << own;
    // Goes depth first, parent before children: "A" holding "B" holding "C" reads as three lines
    // in that order. Only visibility is checked here, so text at opacity 0 is still included.
    for (const QQuickItem *child : item->childItems())
        if (child->isVisible()) {
            const QString inner = allText(child);
            if (!inner.isEmpty())
                texts << inner;
        }
    return texts.join(QLatin1Char('\n'));
}

::testing::AssertionResult WindowDriver::addServerUpToSetUp(const QString &name, const QString &host, quint16 port,
                                                            const QString &user, const QString &password,
                                                            const std::function<void()> &continuing) const
{
    const auto step = [](bool done, const char *what) {
        return done ? ::testing::AssertionSuccess() : ::testing::AssertionFailure() << what;
    };
    const auto until = [](const std::function<bool()> &done) { return QTest::qWaitFor(done, 60000); };
    ::testing::AssertionResult result = ::testing::AssertionSuccess();
    // The sidebar's own button while it has no servers, else the one in its top bar.
    const auto addButton = [&] {
        // Looked up anew on each call, so the same lambda serves as the wait condition and as the
        // click target.
        QQuickItem *first = item(QStringLiteral("addFirstServer"));
        return first ? first : item(QStringLiteral("topBar:addServer"));
    };
    // Each step's && chain runs while the argument of step() is evaluated, and the || stops at the
    // first failure, leaving its message in result. The optional callback returns nothing, so the
    // comma expression with true lets it stand in the chain.
    if (!(result = step(QTest::qWaitFor([&] { return addButton() != nullptr; }, 15000) && click(addButton()), "no add button"))
        || !(result = step(waitFor(QStringLiteral("detailsStep")) && type(QStringLiteral("nameField"), name)
                               && type(QStringLiteral("hostField"), host)
                               && type(QStringLiteral("portField"), QString::number(port))
                               && type(QStringLiteral("userField"), user) && click(QStringLiteral("confirm")),
                           "the details step"))
        || !(result = step(waitFor(QStringLiteral("identityStep")) && click(QStringLiteral("confirm")), "the identity step"))
        || !(result = step(waitFor(QStringLiteral("passwordField")) && until([&] {
                               // The steps share the name "confirm" for their button, so its label
                               // is what tells that this step is ready for the password.
                               return textOf(item(QStringLiteral("confirm"))) == QStringLiteral("Install Key");
                           }) && type(QStringLiteral("passwordField"), password)
                               && until([&] { return item(QStringLiteral("confirm"))->isEnabled(); })
                               && click(QStringLiteral("confirm")),
                           "the key step"))
        || !(result = step(waitFor(QStringLiteral("useStep"), 60000) && click(QStringLiteral("useWithAI"))
                               && (!continuing || (continuing(), true)) && click(QStringLiteral("confirm"))
                               && until([&] { return !isShown(QStringLiteral("addServer")); }),
                           "the use step")))
        return result;
    return step(waitFor(QStringLiteral("setUpSheet"), 5000), "no Set Up sheet followed");
}

::testing::AssertionResult WindowDriver::addServerWithWizard(const QString &name, const QString &host, quint16 port,
                                                             const QString &user, const QString &password) const
{
    ::testing::AssertionResult result = addServerUpToSetUp(name, host, port, user, password);
    // Passed on unchanged, so the caller still sees which step failed.
    if (!result)
        return result;
    // The Set Up sheet that follows is closed with its own button.
    if (!click(within(item(QStringLiteral("setUpSheet")), QStringLiteral("cancelButton")))
        || !QTest::qWaitFor([&] { return !isShown(QStringLiteral("setUpSheet")); }, 10000))
        return ::testing::AssertionFailure() << "the Set Up sheet stayed";
    return ::testing::AssertionSuccess();
}
