// The sprite document's decoding and queries, the key-order scanner, and chat looks: their JSON
// form, derivation and picking by seed.

#include "chat/looks/KeyOrder.h"
#include "chat/looks/PixelWren.h"
#include "core/Errors.h"

#include <QCryptographicHash>
#include <QJsonDocument>
#include <QSet>

#include <gtest/gtest.h>

using namespace PixelWren;

namespace {

// Splices extra in just before the closing brace, so extra must be empty or start with a comma. A
// member that a test does not add, such as groups, marks or tail, is absent, which lets the test
// see its default.
QByteArray doc(const QByteArray &extra)
{
    return R"({"size": 4, "colors": {"k": "#102030"}, "base": ["....", ".mm.", ".mm.", "...."],
               "layers": {}, "states": {})"
        + extra + "}";
}

} // namespace

TEST(WrenSprite, DecodesDefaultsAndDropsOnlyBadMarks)
{
    const Sprite sprite = Sprite::decode(
        doc(R"(, "groups": [{"id": "a"}, {"id": "b", "title": "Bee", "derive": ["x"]}, {"id": "c"}],
        "marks": {"n": 12, "z": ["z."]}, "accessories": {"b": {"x": {"title": "X", "x": 1, "y": 2, "rows": ["x"]}}})"));
    EXPECT_EQ(sprite.drawOrder, (QStringList{"c", "b", "a"})) << "groups drawn last first";
    // A group without a title shows its id, and one without derive gets an empty list.
    EXPECT_EQ(sprite.groups.at(0).title, "a");
    EXPECT_TRUE(sprite.groups.at(0).derive.isEmpty());
    EXPECT_EQ(sprite.groups.at(1).title, "Bee");
    EXPECT_FALSE(sprite.marks.contains("n")) << "a mark of another type is dropped alone";
    EXPECT_EQ(sprite.marks.value("z"), Rows{"z."});
    EXPECT_EQ(sprite.itemTitle("b", "x"), "X");
    // An unknown item falls back to its own id, even when the group is unknown too, so a title
    // lookup still gives something to show.
    EXPECT_EQ(sprite.itemTitle("b", "missing"), "missing");
    EXPECT_EQ(sprite.itemTitle("nope", "x"), "x");
    EXPECT_FALSE(sprite.dark);
    EXPECT_FALSE(sprite.tail);
}

TEST(WrenSprite, RefusesDocumentsMissingRequiredMembersOrOfWrongTypes)
{
    // Each object here differs from the accepted one at the end of the test in a single member, so
    // the refusal can be pinned on that member. The last two texts are not objects at all.
    const QList<QByteArray> bad{
        R"({"size": 4, "colors": {}, "base": [], "states": {}})",                           // no layers
        R"({"size": 4, "colors": {}, "base": [], "layers": {}})",                           // no states
        R"({"colors": {}, "base": [], "layers": {}, "states": {}})",                        // no size
        R"({"size": 4.5, "colors": {}, "base": [], "layers": {}, "states": {}})",           // fractional
        R"({"size": 0, "colors": {}, "base": [], "layers": {}, "states": {}})",             // too small
        R"({"size": 100000, "colors": {}, "base": [], "layers": {}, "states": {}})",        // too large
        R"({"size": 4, "colors": {"a": 1}, "base": [], "layers": {}, "states": {}})",       // colour type
        R"({"size": 4, "colors": {}, "base": [3], "layers": {}, "states": {}})",            // row type
        R"({"size": 4, "colors": {}, "base": [], "layers": {}, "states": {"idle": [{}]}})", // frame without ms
        R"([1])",
        "",
    };
    for (const QByteArray &json : bad)
        EXPECT_THROW(Sprite::decode(json), DecodeError) << json.constData();
    // The control case: an empty base is accepted even with size 4, so the empty bases above are
    // not what gets those documents refused.
    EXPECT_NO_THROW(Sprite::decode(R"({"size": 4, "colors": {}, "base": [], "layers": {}, "states": {}})"));
}

TEST(WrenSprite, ClampsOffsetsAndDurationsSoDrawingCannotOverflow)
{
    // The values lie far outside int: 9e18 still fits 64 bits, -1e20 and 1e300 do not. Converting
    // such a double straight to an integer is undefined in C++, so the limit has to be applied
    // first. The replace depends on the exact spelling of the states member in doc(); if that
    // changes, no frame is inserted and the checks on ms and dy fail.
    const Sprite sprite = Sprite::decode(
        doc(R"(, "accessories": {"g": {"i": {"title": "I", "x": 9e18, "y": -9e18, "rows": ["x"]}}})")
            .replace(R"("states": {})", R"("states": {"idle": [{"ms": 1e300, "dy": -1e20}]})"));
    // Out-of-range offsets are pulled to the nearest limit with their sign kept, whereas an
    // out-of-range size refuses the whole document.
    EXPECT_EQ(sprite.accessories["g"]["i"].x, maxOffset);
    EXPECT_EQ(sprite.accessories["g"]["i"].y, -maxOffset);
    EXPECT_EQ(sprite.frames(State::idle).at(0).ms, maxFrameMs);
    EXPECT_EQ(sprite.frames(State::idle).at(0).dy, -maxOffset);
}

TEST(WrenSprite, OrdersItemsByFileOrderThenSortedAndGivesDefaultFrames)
{
    Sprite sprite = Sprite::fallback();
    for (const char *id : {"a", "b", "c", "d"})
        sprite.accessories["g"].insert(id, Item{id, 0, 0, {}});
    // The listed ids that exist come first, as b, a; x has no item and is skipped; the unlisted c
    // and d follow in sorted order.
    sprite.order["g"] = {"b", "x", "a"};
    EXPECT_EQ(sprite.itemIDs("g"), (QStringList{"b", "a", "c", "d"}));
    EXPECT_TRUE(sprite.itemIDs("none").isEmpty());

    // A state that is present but has an empty list still yields one default frame, so a caller
    // can take the first frame without checking.
    sprite.states["working"] = {};
    EXPECT_EQ(sprite.frames(State::working), QList<Frame>{Frame{}}) << "one 1000 ms frame";
    EXPECT_EQ(Frame{}.ms, 1000);
    EXPECT_EQ(sprite.frames(State::asleep).size(), 1);
}

TEST(WrenSprite, BuiltInDrawsABirdWithEveryStateAndMarkTheAppUses)
{
    const Sprite &sprite = builtInSprite();
    ASSERT_FALSE(builtInBytes().isEmpty());
    // Fatal on purpose: with the fallback in place of the built-in sprite, the checks below would
    // say nothing about the resource.
    ASSERT_NE(sprite, Sprite::fallback()) << "the resource decodes";
    // Two frames are the least that can show any movement.
    for (State s : {State::idle, State::working, State::needsYou, State::asleep})
        EXPECT_GE(sprite.states.value(rawText(s)).size(), 2) << rawText(s).toStdString();
    EXPECT_TRUE(sprite.marks.contains("needs_you"));
    EXPECT_TRUE(sprite.marks.contains("asleep"));
    // Item ids are what looks store and sync.
    EXPECT_EQ(sprite.itemIDs("hat"), (QStringList{"cap", "beanie", "crown", "top_hat", "flower"})) << "file order";
    // A derive entry naming a missing item would let a derived look choose something that cannot
    // be drawn. An unknown group gives an empty map here, so its entries fail as well.
    for (const Group &group : sprite.groups)
        for (const QString &item : group.derive)
            EXPECT_TRUE(sprite.accessories.value(group.id).contains(item)) << item.toStdString();
}

TEST(KeyOrderScan, RecoversMemberOrderAndGivesNothingForWhatItCannotRead)
{
    // QJsonObject keeps its keys sorted, so the order b, a, c has to come from the text itself.
    // The repeated x stays in the list twice.
    const QMap<QString, QStringList> ordered{{"g", {"b", "a", "c"}}, {"h", {"x", "x"}}};
    // Values are skipped without being checked, so the bare word passes, and text after the first
    // document is ignored. A repeated group replaces the earlier one, and a key keeps its escapes
    // as written. A trailing comma, a missing value or a cut-off text gives an empty map, not a
    // partial one. The long run of brackets must also end in an empty map, without exhausting the
    // stack.
    const struct {
        QByteArray json;
        QMap<QString, QStringList> order;
    } cases[] = {
        {R"({"accessories": {"g": {"b": 1, "a": [true, 12, 1e5, word], "c": {}}, "h": {"x": 1, "x": 2}}})", ordered},
        {R"({"accessories": {"g": {"b": 1, "a": 2, "c": 3}, "h": {"x": 1, "x": 2}}} {"second": 1})", ordered},
        {R"({"accessories": {"g": {"old": 1}, "n": 5, "g": {"b": 1, "a": 2, "c": 3}, "h": {"x": 1, "x": 2}}, "accessories": {}})",
         ordered},
        {R"({"accessories": {"g": {"a\"q": 1}}})", {{"g", {"a\\\"q"}}}},
        {R"({"accessories": [1]})", {}},
        {R"([{"accessories": {"g": {"a": 1}}}])", {}},
        {R"({"accessories": {"g": {"a": 1,}}})", {}},
        {R"({"accessories": {"g": {"a": }}})", {}},
        {R"({"accessories": {"g": {"a)", {}},
        {QByteArray(100000, '[') + "]", {}},
    };
    for (const auto &c : cases)
        EXPECT_EQ(KeyOrder::accessoryOrder(c.json), c.order) << c.json.left(80).constData();
}

TEST(ChatLooks, JsonKeepsOnlyKnownChoicesInGroupOrder)
{
    Sprite sprite = Sprite::fallback();
    sprite.accessories["hat"].insert("cap", Item{});
    sprite.accessories["bib"].insert("red", Item{});
    const ChatLook look = decodeLook(QJsonDocument::fromJson(R"({"hat": "cap", "bib": 3, "zz": "q", "scarf": "red"})").object(),
                                     sprite);
    EXPECT_EQ(look, (ChatLook{{"hat", "cap"}})) << "a number skipped, unknown groups and items dropped";
    // Encoding filters against the sprite too, so bib2 is dropped. QJsonObject sorts its keys,
    // which makes the compact text stable enough to compare exactly.
    EXPECT_EQ(QJsonDocument(encodeLook({{"hat", "cap"}, {"bib", "red"}, {"bib2", "x"}}, sprite)).toJson(QJsonDocument::Compact),
              R"({"bib":"red","hat":"cap"})");
}

TEST(ChatLooks, DerivesFromTheDigestOneByteAGroup)
{
    Sprite sprite = Sprite::fallback();
    // Placed ahead of the g groups to show that a group with nothing to derive uses up no digest
    // byte: g0 still reads byte 0.
    sprite.groups << Group{"none", "none", {}};
    for (int g = 0; g < 33; ++g)
        sprite.groups << Group{QStringLiteral("g%1").arg(g), {}, {"on"}};
    const QString id = QStringLiteral("chat-1");
    const QByteArray digest = QCryptographicHash::hash(id.toUtf8(), QCryptographicHash::Sha256);
    const ChatLook look = derivedLook(id, sprite);
    // One derivable item plus "nothing" makes two choices, so the byte is taken modulo 2: a byte
    // of 7 picks "on", a byte of 8 leaves the group out. SHA-256 gives 32 bytes, hence the limit
    // on k.
    for (int k = 0; k < 32; ++k)
        EXPECT_EQ(look.contains(QStringLiteral("g%1").arg(k)), quint8(digest.at(k)) % 2 == 1) << k;
    EXPECT_FALSE(look.contains("g32")) << "groups past the 32nd get nothing";
    EXPECT_FALSE(look.contains("none"));
    EXPECT_EQ(derivedLook(id, sprite), look) << "the id alone decides";
}

TEST(ChatLooks, SeedsCountThroughEveryLookOnce)
{
    const QList<QPair<QString, QStringList>> groups{{"a", {"", "x", "y"}}, {"b", {"", "p", "q", "r"}}};
    // The seed is read as a mixed-radix number with the first group as the lowest digit: 5 % 3 = 2
    // picks y, then 5 / 3 = 1 and 1 % 4 = 1 picks p.
    EXPECT_EQ(Sprite::pickLook(5, groups), (ChatLook{{"a", "y"}, {"b", "p"}}));
    // The empty choice adds no entry, so seed 0 gives an empty look.
    EXPECT_EQ(Sprite::pickLook(0, groups), ChatLook{});
    QSet<QString> seen;
    // Three choices times four make 12 looks, so seeds 0 to 11 must all differ.
    for (quint64 s = 0; s < 12; ++s) {
        const ChatLook look = Sprite::pickLook(s, groups);
        seen.insert(look.value("a") + "/" + look.value("b"));
    }
    EXPECT_EQ(seen.size(), 12);
    // 12 % 3 = 0 and 12 / 3 = 4, with 4 % 4 = 0, so the count wraps round to the start.
    EXPECT_EQ(Sprite::pickLook(12, groups), Sprite::pickLook(0, groups));

    Sprite sprite = Sprite::fallback();
    sprite.groups << Group{"g", "G", {}} << Group{"empty", "E", {}};
    sprite.accessories["g"].insert("b", Item{});
    sprite.accessories["g"].insert("a", Item{});
    // The empty choice leads each list, which keeps seed 0 the bare look. A group without items
    // still appears, with that one choice.
    EXPECT_EQ(sprite.lookGroups(), (QList<QPair<QString, QStringList>>{{"g", {"", "a", "b"}}, {"empty", {""}}}));
}
