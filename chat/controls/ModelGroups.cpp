/*
 * Sorts a flat list of model choices into provider groups and derives the short texts and letters
 * shown for them. For "opencode", groups drops unwanted choices, finds each remaining choice's key
 * and appends it to that key's group; the title and letters are then looked up from the key. The
 * functions keep no state beyond constant tables, so they can be called in any order.
 */
#include "chat/controls/ModelGroups.h"

#include <QHash>
#include <QStringList>

namespace {

const QStringList &skippedWords()
{
    static const QStringList words{QStringLiteral("image"),     QStringLiteral("embedding"), QStringLiteral("tts"),
                                   QStringLiteral("whisper"),   QStringLiteral("audio"),     QStringLiteral("realtime"),
                                   QStringLiteral("moderation")};
    return words;
}

// Words match anywhere in the lower-cased value or name, not just as whole words:
// "openai/text-embedding-a" is dropped for "embedding". The "opencode/" test looks only at the
// start of the value.
bool isSkipped(const ConfigOption::Choice &choice)
{
    const QString value = choice.value.toLower();
    if (value.startsWith(QLatin1String("opencode/")))
        return true;
    const QString name = choice.name.toLower();
    for (const QString &word : skippedWords()) {
        if (value.contains(word) || name.contains(word))
            return true;
    }
    return false;
}

// A choice without group whose value holds only slashes has no part to take: it joins the
// models without a provider.
QString groupKey(const ConfigOption::Choice &choice)
{
    // A given group is used as written, while a key cut from the value is in lower case.
    if (choice.group)
        return *choice.group;
    const QString value = choice.value.toLower();
    if (!value.contains(u'/'))
        return QString();
    // Empty parts are passed over: "/google/a" splits into "", "google" and "a", and gives
    // "google".
    for (const QString &part : value.split(u'/')) {
        if (!part.isEmpty())
            return part;
    }
    return QString();
}

// Only white space starts a new word, and other letters are lowered: "my-NEW host" becomes "My-new
// Host".
QString capitalisedWords(const QString &text)
{
    QString out = text;
    bool startOfWord = true;
    for (qsizetype i = 0; i < out.size(); ++i) {
        const QChar c = out.at(i);
        if (c.isSpace()) {
            startOfWord = true;
            continue;
        }
        out[i] = startOfWord ? c.toUpper() : c.toLower();
        startOfWord = false;
    }
    return out;
}

} // namespace

QList<ModelGroups::ProviderGroup> ModelGroups::groups(const QList<ConfigOption::Choice> &choices, const QString &agent)
{
    // This one group is returned even when there are no choices, so callers must not take a group
    // as proof of a model.
    if (agent != QLatin1String("opencode"))
        return {ProviderGroup{QString(), choices}};
    QList<ProviderGroup> out;
    // Maps a key to its index in the result, so groups stand in the order their keys first appear:
    // keys a, b, a give a with two choices, then b with one. An index stays valid when the list
    // grows; a pointer to a group might not.
    QHash<QString, qsizetype> positions;
    for (const auto &choice : choices) {
        if (isSkipped(choice))
            continue;
        const QString key = groupKey(choice);
        auto found = positions.constFind(key);
        if (found == positions.constEnd()) {
            found = positions.insert(key, out.size());
            out.append(ProviderGroup{key, {}});
        }
        out[*found].choices.append(choice);
    }
    return out;
}

QString ModelGroups::providerTitle(const QString &key)
{
    static const QHash<QString, QString> titles{
        {QStringLiteral("anthropic"), QStringLiteral("Anthropic")},
        {QStringLiteral("openai"), QStringLiteral("OpenAI")},
        {QStringLiteral("google"), QStringLiteral("Google")},
        {QStringLiteral("xai"), QStringLiteral("xAI")},
        {QStringLiteral("deepseek"), QStringLiteral("DeepSeek")},
        {QStringLiteral("openrouter"), QStringLiteral("OpenRouter")},
        {QStringLiteral("mistral"), QStringLiteral("Mistral")},
        {QStringLiteral("groq"), QStringLiteral("Groq")},
        {QString(), QStringLiteral("Other")},
    };
    // The lookup ignores case, but an unknown key is capitalised from its original text.
    const auto found = titles.constFind(key.toLower());
    return found != titles.constEnd() ? *found : capitalisedWords(key);
}

QString ModelGroups::providerLetters(const QString &key)
{
    const QString lower = key.toLower();
    if (lower == QLatin1String("openai"))
        return QStringLiteral("O");
    if (lower == QLatin1String("xai"))
        return QStringLiteral("x");
    if (lower.isEmpty())
        return QStringLiteral("·");
    return key.left(1).toUpper();
}

// The tag is built from the value, so only a matching one is cut. For value "openai/a" and name
// "Model A (OpenAI)", the tag " (OpenAI)" has 9 characters and "Model A" remains.
QString ModelGroups::label(const ConfigOption::Choice &choice)
{
    const QString value = choice.value.toLower();
    const qsizetype slash = value.indexOf(u'/');
    if (slash < 0)
        return choice.name;
    const QString tag = QStringLiteral(" (") + providerTitle(value.left(slash)) + u')';
    // The name must be longer than the tag, or a name made of the tag alone would become empty.
    if (choice.name.size() > tag.size() && choice.name.endsWith(tag))
        return choice.name.chopped(tag.size());
    return choice.name;
}

std::optional<QString> ModelGroups::detail(const ConfigOption::Choice &choice)
{
    if (!choice.description || choice.description->isEmpty())
        return std::nullopt;
    QString rest = *choice.description;
    // The separator is 3 characters long: with the name "Model", "Model · Quick" is cut at 5 + 3 =
    // 8, leaving "Quick".
    if (rest.startsWith(choice.name + QStringLiteral(" · ")))
        rest = rest.mid(choice.name.size() + 3);
    if (rest == choice.name)
        return std::nullopt;
    return rest;
}

QString agentLetters(const QString &agent)
{
    if (agent == QLatin1String("claude"))
        return QStringLiteral("Cl");
    if (agent == QLatin1String("codex"))
        return QStringLiteral("Cx");
    if (agent == QLatin1String("opencode"))
        return QStringLiteral("OC");
    // An id of one character gives one letter, and an empty id gives none; the size checks keep
    // the writes in range.
    QString out = agent.left(2);
    if (!out.isEmpty())
        out[0] = out.at(0).toUpper();
    if (out.size() > 1)
        out[1] = out.at(1).toLower();
    return out;
}

// A single letter gets the larger font: at size 20 it is 11.2 against 9.2 for two, with a corner
// radius of 5.6 for both.
EngineMonogramMetrics EngineMonogramMetrics::of(const QString &letters, double size)
{
    return {size * (letters.size() < 2 ? 0.56 : 0.46), size * 0.28};
}
