#include "ViewTest.h"

#include "ui/FrameGarbageCollector.h"
#include "ui/FrameIncubationController.h"

#include <QQmlComponent>
#include <QQmlIncubator>
#include <QScopeGuard>
#include <QTest>

namespace {

class FrameControllerTest : public ViewTest {};

// Many objects made in the background come a slice at a time, each slice a turn of the event loop
// of its own, until all are made: nobody has to call the controller for them.
TEST_F(FrameControllerTest, ObjectsMadeInTheBackgroundComeInSlicesUntilAllAreMade)
{
    FrameIncubationController controller;
    engine().setIncubationController(&controller);
    const auto reset = qScopeGuard([this] { engine().setIncubationController(nullptr); });
    QByteArray source = "import QtQuick\nItem {\n";
    for (int i = 0; i < 3000; ++i)
        source += "    Item { width: parent.width / 2; height: " + QByteArray::number(i % 7) + " }\n";
    source += "}\n";
    QQmlComponent component(&engine());
    component.setData(source, QUrl());
    ASSERT_TRUE(component.isReady()) << qPrintable(component.errorString());

    QQmlIncubator made(QQmlIncubator::Asynchronous);
    component.create(made);
    ASSERT_TRUE(made.isLoading());
    EXPECT_TRUE(controller.incubateSlice()) << "three thousand objects are more than one slice";
    EXPECT_TRUE(made.isLoading());
    ASSERT_TRUE(view_test::waitFor([&] { return made.isReady(); }, 30000)) << "the rest come on later turns";
    EXPECT_FALSE(controller.incubateSlice());
    std::unique_ptr<QObject> root(made.object());
    EXPECT_EQ(root->children().size(), 3000);
}

// A collection is asked for after a second's worth of frames, and never while the windows stay still.
TEST_F(FrameControllerTest, GarbageIsCollectedAfterFramesAndNotWhileStill)
{
    FrameGarbageCollector collector(engine());
    ASSERT_TRUE(loadSource("import QtQuick\nRectangle { width: 100; height: 100 }\n", QSize(100, 100)));
    auto *rectangle = qobject_cast<QQuickItem *>(root());
    ASSERT_TRUE(rectangle);
    int frames = 0;
    QObject::connect(window(), &QQuickWindow::frameSwapped, window(), [&frames] { ++frames; });
    const auto draw = [&](int count) {
        for (int i = 0; i < count; ++i) {
            const int before = frames;
            rectangle->setProperty("color", QColor::fromHsv(i % 360, 200, 200));
            ASSERT_TRUE(view_test::waitFor([&] { return frames > before; }));
        }
        view_test::drain();
    };
    draw(FrameGarbageCollector::framesBetween - 5);
    EXPECT_EQ(collector.collections(), 0);
    draw(5);
    EXPECT_EQ(collector.collections(), 1);
    QTest::qWait(300);
    EXPECT_EQ(collector.collections(), 1) << "nothing drawn, nothing collected";
    draw(FrameGarbageCollector::framesBetween);
    EXPECT_EQ(collector.collections(), 2);
}

} // namespace
