// The price catalogue: how a model id an agent reports finds its price, how keys are converted
// from snake_case, which catalogues are refused whole, and the catalogue the app carries.

#include "usage/PriceList.h"

#include <gtest/gtest.h>

namespace {
// Each id's input price is its place in the list counted from 1, so a test can tell from the price
// alone which entry was matched: "grok-4", given fourth, costs 4.
PriceList catalogue(const QStringList &ids)
{
    PriceList list;
    list.currency = QStringLiteral("USD");
    list.perTokens = 1'000'000;
    double n = 1;
    for (const QString &id : ids)
        list.models.insert(id, PriceList::ModelPrice{std::nullopt, n++, 1, std::nullopt, std::nullopt});
    return list;
}
} // namespace

TEST(PriceListTest, AModelIdFindsItsPriceStepByStep)
{
    const PriceList list = catalogue(
        {"claude-sonnet-4-5", "claude-sonnet-4", "claude-opus-4-1", "grok-4", "claude-haiku-4-5-20251001", "gpt-5-mini-2025"});
    // The catalogue above gives every entry an input price, so an empty result here means that no
    // entry was found.
    const auto inputOf = [&](const char *model) -> std::optional<double> {
        const auto price = list.price(QString::fromLatin1(model));
        return price ? price->input : std::nullopt;
    };
    // The catalogue holds both "claude-sonnet-4-5" and "claude-sonnet-4", so a match by prefix
    // alone would show up. "claude-sonnet-4-20250514" loses its eight digits and finds entry 2,
    // while the same id with seven digits finds nothing, although it begins with a known id.
    const struct {
        const char *model;
        std::optional<double> input;
    } cases[] = {
        {"Claude-Sonnet-4-5", 1},                        // lower-cased
        {"anthropic/claude-sonnet-4-20250514", 2},       // prefix dropped, then the release date
        {"anthropic/claude-haiku-4-5-20251001", 5},      // the dated id itself when the catalogue has it
        {"claude-opus-4-1[1m]", 3},                      // a bracketed suffix goes
        {"openrouter/x-ai/grok-4", 4},                   // what follows the last "/"
        {"claude-sonnet-4-2025051", std::nullopt},       // seven digits are no release date
        {"claude-sonnet-4-20250514-mini", std::nullopt}, // not at the end
        {"", std::nullopt},
        {"gemini-2.5-pro", std::nullopt},
    };
    for (const auto &c : cases)
        EXPECT_EQ(inputOf(c.model), c.input) << c.model;
    EXPECT_EQ(PriceList{}.price(QStringLiteral("claude-sonnet-4")), std::nullopt);
}

TEST(PriceListTest, KeysAreConvertedAndIncompleteCataloguesAreRefusedWhole)
{
    // An underscore between two words goes and the next word is capitalised, with the rest of it
    // lower-cased, so "cache_READ" becomes "cacheRead". Underscores at either end stay: "__a_b__"
    // loses only the middle one. Keys with no underscore pass unchanged, dots, dashes and slashes
    // included.
    const struct {
        const char *key;
        const char *converted;
    } keys[] = {{"per_tokens", "perTokens"},
                {"cache_READ", "cacheRead"},
                {"gpt_oss_120b", "gptOss120b"},
                {"_private", "_private"},
                {"trail_", "trail_"},
                {"__a_b__", "__aB__"},
                {"claude-3.5-haiku", "claude-3.5-haiku"},
                {"openai/gpt-4o", "openai/gpt-4o"}};
    for (const auto &k : keys)
        EXPECT_EQ(priceKeyFromSnakeCase(QString::fromLatin1(k.key)), QString::fromLatin1(k.converted)) << k.key;

    const auto list = PriceList::decode(R"({"currency":"USD","per_tokens":1000000,"fetched_at":17,"models":{
        "gpt_oss_120b":{"input":1,"output":2},"claude-3.5-haiku":{"input":0.8,"output":4,"cache_write":1},
        "openai/gpt-4o":{"input":2.5,"output":10}}})");
    ASSERT_TRUE(list);
    EXPECT_EQ(list->perTokens, 1'000'000);
    EXPECT_EQ(list->fetchedAt, 17);
    // The conversion reaches model ids as well as field names, because the ids are keys of the
    // same JSON.
    EXPECT_TRUE(list->models.contains(QStringLiteral("gptOss120b")));
    EXPECT_EQ(list->price(QStringLiteral("gpt_oss_120b")), std::nullopt); // never found by a lower-cased id
    const auto haiku = list->price(QStringLiteral("claude-3.5-haiku"));
    ASSERT_TRUE(haiku);
    // A price the entry leaves out stays empty and is not read as 0.
    EXPECT_EQ(haiku->cacheRead, std::nullopt);
    EXPECT_EQ(haiku->cacheWrite, 1);
    EXPECT_TRUE(list->price(QStringLiteral("openai/gpt-4o")));

    // Every text but the last two breaks one thing: a required key is missing, or a number is
    // given as a string. The model "a" shows that one bad entry refuses the catalogue as a whole.
    for (const char *broken : {R"({"per_tokens":1,"models":{}})", R"({"currency":"USD","models":{}})",
                               R"({"currency":"USD","per_tokens":1})", R"({"currency":"USD","per_tokens":"1","models":{}})",
                               R"({"currency":"USD","per_tokens":1,"models":{"a":{"input":"3"}}})", "[]", "{"})
        EXPECT_FALSE(PriceList::decode(broken)) << broken;
}

TEST(PriceListTest, TheCarriedCatalogueReadsAndIsReadOnce)
{
    // Bound by reference, not copied, since the last check compares addresses.
    const auto &list = PriceList::builtIn();
    ASSERT_TRUE(list);
    EXPECT_GT(list->perTokens, 0);
    const auto sonnet = list->price(QStringLiteral("claude-sonnet-4-5-20250929"));
    ASSERT_TRUE(sonnet);
    EXPECT_TRUE(sonnet->input && sonnet->output);
    // With the bracketed suffix gone, the bare "sonnet" must still lead to a price.
    EXPECT_TRUE(list->price(QStringLiteral("sonnet[1m]")));
    EXPECT_EQ(&PriceList::builtIn(), &list);
}
