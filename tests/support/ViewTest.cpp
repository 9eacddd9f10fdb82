/*
 * Loads QML into a window and lets a test look at it and click it, failing the test for QML
 * warnings. Warnings arrive from the engine's signal and from the message handler into one locked
 * list, which SetUp() empties and TearDown() turns into failures. load() and loadSource() set the
 * root and window that the lookups, grab() and click() then work on. Whatever may post events is
 * followed by drain(), so a test sees the settled state.
 */
#include "ViewTest.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFont>
#include <QFontMetricsF>
#include <QMutex>
#include <QQmlComponent>
#include <QQmlError>
#include <QSet>
#include <QTest>
#include <QThread>

#include <functional>

namespace {

// Qt calls a message handler on whichever thread logs, and Qt Quick may render on one of its own,
// so the list is touched only under this lock.
QMutex warningsLock;
QStringList warnings;

void record(const QString &message)
{
    QMutexLocker lock(&warningsLock);
    warnings.append(message);
}

} // namespace

namespace view_test {

QStringList takeWarnings()
{
    QMutexLocker lock(&warningsLock);
    QStringList out;
    out.swap(warnings);
    return out;
}

void drain()
{
    for (int i = 0; i < 10; ++i) {
        QCoreApplication::processEvents(QEventLoop::AllEvents);
        // processEvents() leaves deleteLater() objects alone when no event loop runs above it, so
        // they are deleted explicitly. Each round can post more work, hence several rounds, and a
        // fixed number so that a running animation cannot hold the test here.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

bool waitFor(const std::function<bool()> &condition, int ms)
{
    QElapsedTimer timer;
    timer.start();
    // The condition is tested before the clock: one that already holds returns at once, and one
    // that comes true in the last round still counts. A slow round can overrun `ms`.
    while (!condition()) {
        if (timer.elapsed() > ms)
            return false;
        drain();
        QThread::msleep(5);
    }
    return true;
}

// Installed by the views' test main: every QML and Qt Quick warning is kept for the running test.
void recordMessage(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    if (type == QtDebugMsg || type == QtInfoMsg)
        return;
    const QLatin1String category(context.category ? context.category : "");
    // The text is searched as well as the category, since a message logged elsewhere may still
    // name a place in QML, such as "Main.qml:12".
    const bool fromQml = category == QLatin1String("qml") || category == QLatin1String("js")
        || category.startsWith(QLatin1String("qt.qml")) || category.startsWith(QLatin1String("qt.quick"))
        || message.contains(QLatin1String(".qml:"));
    if (fromQml)
        record(message);
}

namespace {
// A window's tree holds objects of Qt WebEngine's own, built without type information: the
// undefined behaviour checker cannot read their dynamic type, and would call every look at them
// through a QObject pointer a call on a wrong type. The walk reads them through QObject only, and
// tells their kind from their meta-object (qobject_cast, inlined here, would be checked itself).
__attribute__((no_sanitize("vptr"))) void walkTree(QObject *at, const QRegularExpression &objectName, QSet<QObject *> &seen,
                                                   QList<QObject *> &found)
{
    // An item is often both a QObject child and a visual child, so it is reached twice; the set
    // reports it once and ends any cycle.
    if (!at || seen.contains(at))
        return;
    seen.insert(at);
    if (objectName.match(at->objectName()).hasMatch())
        found << at;
    for (QObject *child : at->children())
        walkTree(child, objectName, seen, found);
    const QMetaObject *kind = at->metaObject();
    // A visual child may have its QObject parent elsewhere, or none, so childItems() is walked
    // besides children().
    if (kind->inherits(&QQuickItem::staticMetaObject))
        for (QQuickItem *child : static_cast<QQuickItem *>(at)->childItems())
            walkTree(child, objectName, seen, found);
    if (kind->inherits(&QQuickWindow::staticMetaObject))
        walkTree(static_cast<QQuickWindow *>(at)->contentItem(), objectName, seen, found);
}
} // namespace

QList<QObject *> findAll(QObject *root, const QRegularExpression &objectName)
{
    QList<QObject *> found;
    QSet<QObject *> seen;
    walkTree(root, objectName, seen, found);
    return found;
}

QList<QObject *> findAll(QObject *root, const QString &objectName)
{
    // Escaped and anchored, the name matches only as a whole: "row.1" finds neither "row11" nor
    // "row.10".
    return findAll(root, QRegularExpression(QLatin1Char('^') + QRegularExpression::escape(objectName) + QLatin1Char('$')));
}

// Returns the choices whose text is wider than the closed box can show. With a field 120 wide and
// paddings of 8 and 24 the room is 88: a choice of 90 is listed, one of 88 is not. A missing box
// or field gives a marker entry, so that an empty list means everything fits.
QStringList cutChoices(QQuickItem *comboBox)
{
    auto *field = comboBox ? comboBox->property("contentItem").value<QQuickItem *>() : nullptr;
    if (!field)
        return {QStringLiteral("(no menu)")};
    const QFontMetricsF metrics(field->property("font").value<QFont>());
    const qreal room = field->width() - field->property("leftPadding").toReal() - field->property("rightPadding").toReal();
    QStringList cut;
    for (int i = 0; i < comboBox->property("count").toInt(); ++i) {
        QString choice;
        QMetaObject::invokeMethod(comboBox, "textAt", Q_RETURN_ARG(QString, choice), Q_ARG(int, i));
        if (metrics.horizontalAdvance(choice) > room)
            cut << choice;
    }
    return cut;
}

} // namespace view_test

void ViewTest::SetUp()
{
    // Drops what was logged before this test, which would otherwise fail it in TearDown().
    view_test::takeWarnings();
    m_engine = std::make_unique<QQmlEngine>();
    m_engine->addImportPath(QStringLiteral("qrc:/qt/qml"));
    // The engine's warnings reach the test here, not through the log.
    m_engine->setOutputWarningsToStandardError(false);
    QObject::connect(m_engine.get(), &QQmlEngine::warnings, [](const QList<QQmlError> &errors) {
        for (const QQmlError &error : errors)
            record(error.toString());
    });
}

// The order matters: root, then window, then engine, with events drained between them so that
// deferred deletions run while the engine they may need still exists. Warnings are taken last, so
// those raised during destruction fail the test too.
void ViewTest::TearDown()
{
    view_test::drain();
    delete m_root;
    // The flag marks a window made here around a plain item. A root that is itself a window is the
    // same object as m_window and went with m_root.
    if (m_ownWindow)
        delete m_window;
    view_test::drain();
    m_engine.reset();
    view_test::drain();
    const QStringList seen = view_test::takeWarnings();
    for (const QString &warning : seen)
        ADD_FAILURE() << "QML warning: " << qPrintable(warning);
}

QObject *ViewTest::load(const QString &module, const QString &type, const QVariantMap &properties, const QSize &windowSize)
{
    QQmlComponent component(m_engine.get());
    // For module "App.Views" and type "Panel" the source is "import App.Views" and, on the next
    // line, "Panel {}".
    component.setData(QStringLiteral("import %1\n%2 {}\n").arg(module, type).toUtf8(), QUrl());
    if (component.isError()) {
        ADD_FAILURE() << qPrintable(component.errorString());
        return nullptr;
    }
    // The properties are set before creation completes, so required ones are satisfied and
    // bindings first run with the test's values.
    QObject *object = component.createWithInitialProperties(properties);
    if (!object) {
        ADD_FAILURE() << "cannot create " << qPrintable(type) << ": " << qPrintable(component.errorString());
        return nullptr;
    }
    m_root = object;
    if (auto *window = qobject_cast<QQuickWindow *>(object)) {
        m_window = window;
        m_ownWindow = false;
        window->resize(windowSize);
    } else if (auto *item = qobject_cast<QQuickItem *>(object)) {
        m_window = new QQuickWindow;
        m_ownWindow = true;
        m_window->resize(windowSize);
        item->setParentItem(m_window->contentItem());
        // The window owns nothing: the test deletes the item first.
    }
    if (m_window) {
        m_window->show();
        // The image is dropped: rendering a frame makes the pending layout and polish happen
        // before the test looks at sizes.
        grab();
    }
    view_test::drain();
    return object;
}

QObject *ViewTest::loadSource(const QByteArray &source, const QSize &windowSize)
{
    QQmlComponent component(m_engine.get());
    // Nothing is read from this address. It is the base for relative imports and the place that
    // warnings name.
    component.setData(source, QUrl(QStringLiteral("file:///test/Source.qml")));
    if (component.isError()) {
        ADD_FAILURE() << qPrintable(component.errorString());
        return nullptr;
    }
    QObject *object = component.create();
    if (!object) {
        ADD_FAILURE() << "cannot create the source: " << qPrintable(component.errorString());
        return nullptr;
    }
    m_root = object;
    if (auto *window = qobject_cast<QQuickWindow *>(object)) {
        m_window = window;
        window->resize(windowSize);
    } else if (auto *item = qobject_cast<QQuickItem *>(object)) {
        m_window = new QQuickWindow;
        m_ownWindow = true;
        m_window->resize(windowSize);
        item->setParentItem(m_window->contentItem());
    }
    if (m_window) {
        m_window->show();
        grab();
    }
    view_test::drain();
    return object;
}

// Looks at the root, then its QObject children, then the window's visual tree, and returns the
// first match or null. findChild() doesn't test the object it is called on, hence the separate
// check of the root.
QObject *ViewTest::find(const QString &objectName) const
{
    if (!m_root)
        return nullptr;
    if (m_root->objectName() == objectName)
        return m_root;
    if (QObject *found = m_root->findChild<QObject *>(objectName))
        return found;
    // Items are found through the visual tree too (delegates, popups, window content).
    if (m_window) {
        std::function<QQuickItem *(QQuickItem *)> walk = [&](QQuickItem *at) -> QQuickItem * {
            if (at->objectName() == objectName)
                return at;
            for (QQuickItem *child : at->childItems())
                if (QQuickItem *found = walk(child))
                    return found;
            return nullptr;
        };
        return walk(m_window->contentItem());
    }
    return nullptr;
}

QQuickItem *ViewTest::item(const QString &objectName) const
{
    // Null also for a found object that is no item, such as a popup; visible() and enabled() then
    // answer false and click() fails the test.
    return qobject_cast<QQuickItem *>(find(objectName));
}

QString ViewTest::text(const QString &objectName) const
{
    QObject *object = find(objectName);
    if (!object)
        return {};
    const QVariant text = object->property("text");
    // An empty "text" is still a valid value and is returned as such; only an object without that
    // property falls back to its "title".
    if (text.isValid())
        return text.toString();
    return object->property("title").toString();
}

bool ViewTest::visible(const QString &objectName) const
{
    QQuickItem *found = item(objectName);
    // isVisible() already takes in the item's ancestors, but not opacity: an item faded to 0
    // counts as visible.
    return found && found->isVisible() && found->window() && found->window()->isVisible();
}

bool ViewTest::enabled(const QString &objectName) const
{
    QQuickItem *found = item(objectName);
    return found && found->isEnabled();
}

QVariant ViewTest::property(const QString &objectName, const char *name) const
{
    QObject *object = find(objectName);
    // An invalid QVariant stands for a missing object as well as for a missing property.
    return object ? object->property(name) : QVariant();
}

QImage ViewTest::grab()
{
    if (!m_window)
        return {};
    return m_window->grabWindow();
}

void ViewTest::click(const QString &objectName)
{
    QQuickItem *target = item(objectName);
    if (!target || !m_window) {
        ADD_FAILURE() << "no item to click: " << qPrintable(objectName);
        return;
    }
    // The centre in scene coordinates: an unscaled 100 by 40 item at (20, 10) is clicked at (70,
    // 30). The click goes to the window, so an item lying on top at that point receives it
    // instead.
    const QPointF centre = target->mapToScene(QPointF(target->width() / 2, target->height() / 2));
    QTest::mouseClick(m_window, Qt::LeftButton, Qt::NoModifier, centre.toPoint());
    view_test::drain();
}
