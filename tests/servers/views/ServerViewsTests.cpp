// The server views loaded offscreen: icons, tag chips, the tag editor and the tag filter.

#include "ViewTest.h"
#include "ViewTestApp.h"

#include "core/Json.h"
#include "servers/views/EngineApp.h"

#include <QQuickItem>

namespace {

// Loads small pieces of QML against an app with its own store, then checks both directions: store
// changes must reach the views, and actions in the views must reach the store or the filter. Each
// test gets a fresh app, which is handed to the engine before any QML is loaded. A test saves its
// servers, loads a view that finds them by id or through the app, and drains pending work before
// reading what follows from a change.
class ServerViewTest : public ViewTest {
protected:
    std::unique_ptr<ViewTestApp> t;
    void SetUp() override
    {
        ViewTest::SetUp();
        t = std::make_unique<ViewTestApp>();
        EngineApp::set(engine(), t->app.get());
    }
    void TearDown() override
    {
        // The engine was given a bare pointer to the app, so the app must outlive the base's
        // teardown. Resetting it first would leave that pointer dangling meanwhile.
        ViewTest::TearDown();
        t.reset();
    }
    QObject *loadWith(const QString &body)
    {
        return loadSource("import QtQuick\nimport Vantle.Ui\nimport Vantle.Servers\n" + body.toUtf8());
    }
};

TEST_F(ServerViewTest, AnIconIsTheGlyphOnTheServersGradient)
{
    Server s = t->add(QStringLiteral("Alpha"));
    s.icon = QStringLiteral("logo:ubuntu");
    // The icon was set on a local copy; the view sees it only once the store holds it.
    t->app->store().replace(s);
    loadWith(QStringLiteral("ServerIcon { serverID: \"%1\"; size: 40 }").arg(uuidText(s.id)));
    EXPECT_EQ(property(QStringLiteral("tile"), "colors").toList().size(), 3);
    EXPECT_EQ(property(QStringLiteral("glyph"), "name").toString(), QStringLiteral("logo:ubuntu"));
    // The glyph takes 0.46 of the icon's size: 40 * 0.46 = 18.4.
    EXPECT_DOUBLE_EQ(property(QStringLiteral("glyph"), "size").toDouble(), 18.4);
    EXPECT_EQ(item(QStringLiteral("tile"))->width(), 40);
    // A server no longer saved leaves an empty tile.
    t->app->store().remove(s.id);
    view_test::drain();
    EXPECT_TRUE(property(QStringLiteral("tile"), "colors").toList().isEmpty());
}

TEST_F(ServerViewTest, TagChipsShowTwoTagsAndACount)
{
    loadWith(QStringLiteral(
        "Item { property alias strip: s; TagChips { id: s; objectName: \"strip\"; tags: [\"web\", \"db\", \"eu & us\"] } }"));
    // Three tags less the two shown leave one to count.
    EXPECT_EQ(text(QStringLiteral("more")), QStringLiteral("+1"));
    QObject *strip = find(QStringLiteral("strip"));
    strip->setProperty("tags", QStringList{QStringLiteral("web"), QStringLiteral("db")});
    view_test::drain();
    EXPECT_FALSE(visible(QStringLiteral("more")));
    // With no tags the whole strip hides, not just its count.
    strip->setProperty("tags", QStringList{});
    view_test::drain();
    EXPECT_FALSE(visible(QStringLiteral("strip")));
}

TEST_F(ServerViewTest, TheServerTagEditorStoresEveryChangeAtOnce)
{
    const Server s = t->add(QStringLiteral("Alpha"), {}, {QStringLiteral("web"), QStringLiteral("db")});
    // Beta is there to supply suggestions, which come from the tags of other servers.
    t->add(QStringLiteral("Beta"), {}, {QStringLiteral("staging"), QStringLiteral("Production")});
    loadWith(QStringLiteral("ServerTagsEditor { width: 400; serverID: \"%1\" }").arg(uuidText(s.id)));
    // The calls by name below wrap their arguments in QVariant, since QML's untyped parameters are
    // matched as that type.
    QObject *editor = root();
    EXPECT_EQ(editor->property("tags").toStringList(), (QStringList{"web", "db"}));
    // Typing a comma turns what comes before it into a tag at once.
    QMetaObject::invokeMethod(
        editor, "apply",
        Q_ARG(QVariant, QVariant(QVariantMap{{"tags", QStringList{"web", "db", "cache"}}, {"typed", QString()}})));
    view_test::drain();
    // Checked in the store and again in the editor, so the edit has gone out and come back.
    EXPECT_EQ(t->app->store().server(s.id)->tags(), (QStringList{"web", "db", "cache"}));
    EXPECT_EQ(editor->property("tags").toStringList(), (QStringList{"web", "db", "cache"}));
    // The suggestions leave out the server's own tags.
    EXPECT_EQ(editor->property("visibleSuggestions").toStringList(), (QStringList{"Production", "staging"}));
    // Removing the last tag leaves the record without tags.
    t->app->saveServer(
        [&] {
            // Works on a copy, which changes nothing until it is saved. The dereference needs the
            // server to be in the store still.
            Server r = *t->app->store().server(s.id);
            r.setTags({QStringLiteral("web")});
            return r;
        }(),
        false);
    // Lets the editor take in the change made outside it before the next edit.
    view_test::drain();
    QMetaObject::invokeMethod(editor, "tagsEdited", Q_ARG(QVariant, QVariant(QStringList{})));
    view_test::drain();
    // An emptied list is stored as no value at all, not as an empty list.
    EXPECT_FALSE(t->app->store().server(s.id)->storedTags.has_value());
    // A server that is gone shows no tags and ignores edits.
    t->app->store().remove(s.id);
    view_test::drain();
    EXPECT_TRUE(editor->property("tags").toStringList().isEmpty());
    QMetaObject::invokeMethod(editor, "tagsEdited", Q_ARG(QVariant, QVariant(QStringList{"x"})));
    // A late edit must not bring the removed record back.
    EXPECT_FALSE(t->app->store().server(s.id).has_value());
}

TEST_F(ServerViewTest, TheTagFilterBarAndBanner)
{
    t->add(QStringLiteral("Alpha"), {}, {QStringLiteral("web")});
    // "WEB" and "web" count as one tag with two uses, which puts it ahead of "db" with one.
    t->add(QStringLiteral("Beta"), {}, {QStringLiteral("WEB"), QStringLiteral("db")});
    loadWith(QStringLiteral("Column { width: 400; TagFilterBar { objectName: \"bar\"; width: 400 } "
                            "ActiveTagFilter { objectName: \"banner\"; width: 400 } }"));
    EXPECT_TRUE(visible(QStringLiteral("bar")));
    EXPECT_FALSE(visible(QStringLiteral("banner")));
    // Several chips share one object name, so they are collected from the bar's children rather
    // than looked up singly.
    QList<QQuickItem *> chips;
    for (QQuickItem *child : item(QStringLiteral("bar"))->childItems())
        if (child->objectName() == QLatin1String("tagChip"))
            chips << child;
    // Stops the test here on a wrong count, because the chips are indexed below.
    ASSERT_EQ(chips.size(), 2); // the first spelling of each tag, most used first
    QMetaObject::invokeMethod(chips[0], "clicked");
    view_test::drain();
    EXPECT_EQ(t->app->tagFilter(), QStringLiteral("web"));
    EXPECT_TRUE(visible(QStringLiteral("banner")));
    EXPECT_EQ(text(QStringLiteral("filterTag")), QStringLiteral("web"));
    // The chosen chip pressed again turns the filter off; so does Show All.
    QMetaObject::invokeMethod(chips[0], "clicked");
    // Read without draining: the filter itself changes during the click, and only the views need
    // the wait.
    EXPECT_FALSE(t->app->tagFilter().has_value());
    // Set through the app rather than a chip, so Show All is tested on a filter the bar did not
    // choose.
    t->app->setTagFilter(QStringLiteral("db"));
    view_test::drain();
    click(QStringLiteral("showAll"));
    EXPECT_FALSE(t->app->tagFilter().has_value());
    // Without any tag the bar goes.
    for (const auto &s : t->app->store().servers()) {
        Server r = s;
        r.setTags({});
        t->app->store().replace(r);
    }
    view_test::drain();
    EXPECT_FALSE(visible(QStringLiteral("bar")));
}

} // namespace
