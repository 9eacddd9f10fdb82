/*
 * Checks an agent's request against a fixed table of operations and their arguments, and words the
 * first mismatch as a sentence. The operation is looked up first, then each given argument is
 * checked for name and type, and last the required ones are looked for. Nothing is converted or
 * filled in.
 */
#include "browser/BrowserToolArguments.h"

#include <QStringList>

#include <array>
#include <initializer_list>
#include <string_view>

namespace browser_tool_arguments {

namespace {

enum class Type { text, number, flag };

struct Argument {
    std::string_view name;
    Type type;
    bool required = false;
};

struct Request {
    std::string_view op;
    // An initializer_list only refers to its elements. They last here because `requests` is a
    // namespace-scope constant; a Request returned from a function with a list built there would
    // dangle.
    std::initializer_list<Argument> arguments;
};

constexpr Argument tab{"tab", Type::text};
constexpr Argument ref{"ref", Type::text, true};

// As the daemon's browser tools describe them to the agent.
const std::array<Request, 13> requests{{
    {"show", {{"url", Type::text}, {"path", Type::text}}},
    {"tabs", {}},
    {"ask_access", {tab, {"access", Type::text, true}, {"why", Type::text}}},
    {"read", {tab}},
    {"screenshot", {tab, {"full_page", Type::flag}}},
    {"navigate", {tab, {"url", Type::text, true}}},
    {"back", {tab}},
    {"describe", {tab, ref}},
    {"click", {tab, ref}},
    {"type", {tab, ref, {"text", Type::text, true}, {"submit", Type::flag}}},
    {"select", {tab, ref, {"value", Type::text, true}}},
    {"scroll", {tab, {"to", Type::text}, {"by", Type::number}}},
    {"wait", {tab, {"ms", Type::number}, {"text", Type::text}, {"settled", Type::flag}}},
}};

// No conversion is made: the text "5" is not a number, and null fits no type.
bool fits(const QJsonValue &value, Type type)
{
    switch (type) {
    case Type::text:
        return value.isString();
    case Type::number:
        return value.isDouble();
    case Type::flag:
        return value.isBool();
    }
    return false;
}

const char *typeWords(Type type)
{
    switch (type) {
    case Type::text:
        return "a text";
    case Type::number:
        return "a number";
    case Type::flag:
        return "true or false";
    }
    return "";
}

QString latin1(std::string_view text)
{
    return QString::fromLatin1(text.data(), qsizetype(text.size()));
}

} // namespace

std::optional<QString> problem(const QString &op, const QJsonObject &args)
{
    // For click, {"ref": 3} gives `browser_click's "ref" must be a text.`, while {} passes the
    // argument loop and gives `browser_click needs "ref".`
    const Request *request = nullptr;
    for (const Request &candidate : requests)
        if (op == latin1(candidate.op))
            request = &candidate;
    if (!request)
        return QStringLiteral("Vantle's browser has no request \"%1\".").arg(op);
    const QString tool = QStringLiteral("browser_") + op;
    for (auto it = args.begin(); it != args.end(); ++it) {
        const Argument *known = nullptr;
        for (const Argument &argument : request->arguments)
            if (it.key() == latin1(argument.name))
                known = &argument;
        if (!known)
            return QStringLiteral("%1 takes no argument \"%2\".").arg(tool, it.key());
        // A left-out optional argument may come as null.
        if (it.value().isNull() && !known->required)
            continue;
        // A required argument given as null ends up here and is refused by its type.
        if (!fits(it.value(), known->type))
            return QStringLiteral("%1's \"%2\" must be %3.").arg(tool, it.key(), QLatin1String(typeWords(known->type)));
    }
    // Presence is enough, since the loop above has already checked the type of what was given.
    for (const Argument &argument : request->arguments)
        if (argument.required && !args.contains(latin1(argument.name)))
            return QStringLiteral("%1 needs \"%2\".").arg(tool, latin1(argument.name));
    return std::nullopt;
}

} // namespace browser_tool_arguments
