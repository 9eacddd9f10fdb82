/*
 * Walks JSON bytes with one cursor, `at`, and builds a tree that holds just nesting and member
 * names. parseValue calls itself for nested values and parseString for names; both move the cursor
 * past what they read, and an empty result aborts the whole scan. accessoryOrder is the entry
 * point and turns the tree into item ids per group. Scalars are stepped over without being
 * checked.
 */
#include "chat/looks/KeyOrder.h"

namespace {

bool isSpace(char c)
{
    return c == '\t' || c == '\n' || c == '\r' || c == ' ';
}

} // namespace

void KeyOrder::skipSpace()
{
    while (at < bytes.size() && isSpace(bytes.at(at)))
        ++at;
}

// Returns the raw text between the quotes. Escapes are stepped over, not decoded, so a name
// written with an escape keeps its backslash here.
std::optional<QString> KeyOrder::parseString()
{
    if (at >= bytes.size() || bytes.at(at) != '"')
        return std::nullopt;
    const qsizetype start = ++at;
    while (at < bytes.size()) {
        const char c = bytes.at(at);
        if (c == '\\') {
            // Skips the escaped byte too, so that \" does not end the string. This can move the
            // cursor past the end, which is why bounds are tested with >= or < and never with
            // equality.
            at += 2;
            continue;
        }
        if (c == '"') {
            const QString text = QString::fromUtf8(bytes.constData() + start, at - start);
            ++at;
            return text;
        }
        ++at;
    }
    return std::nullopt;
}

std::optional<KeyOrder::Node> KeyOrder::parseValue()
{
    skipSpace();
    if (at >= bytes.size())
        return std::nullopt;
    const char c = bytes.at(at);
    if (c == '"') {
        if (!parseString())
            return std::nullopt;
        return Node{};
    }
    if (c == '{' || c == '[') {
        // With a limit of 256, the 256th nested level is still read and the 257th fails the scan,
        // which bounds the recursion on the stack.
        if (depth >= maxDepth)
            return std::nullopt;
        ++depth;
        // Lowers the depth on every way out of this block, so siblings do not add up as if they
        // were nested.
        struct Leave {
            int &depth;
            ~Leave() { --depth; }
        } leave{depth};
        const bool object = c == '{';
        const char close = object ? '}' : ']';
        Node node;
        node.kind = object ? Node::Kind::object : Node::Kind::array;
        ++at;
        skipSpace();
        // An empty object or array must be caught here, because the loop below expects a member or
        // element first.
        if (at < bytes.size() && bytes.at(at) == close) {
            ++at;
            return node;
        }
        for (;;) {
            if (object) {
                skipSpace();
                const auto key = parseString();
                if (!key)
                    return std::nullopt;
                skipSpace();
                if (at >= bytes.size() || bytes.at(at) != ':')
                    return std::nullopt;
                ++at;
                auto value = parseValue();
                if (!value)
                    return std::nullopt;
                node.members.append({*key, std::move(*value)});
            } else {
                auto value = parseValue();
                if (!value)
                    return std::nullopt;
                node.elements.append(std::move(*value));
            }
            skipSpace();
            if (at >= bytes.size())
                return std::nullopt;
            const char next = bytes.at(at);
            if (next == ',') {
                ++at;
                continue;
            }
            if (next == close) {
                ++at;
                return node;
            }
            return std::nullopt;
        }
    }
    const qsizetype start = at;
    while (at < bytes.size()) {
        const char b = bytes.at(at);
        if (b == ',' || b == ']' || b == '}' || isSpace(b))
            break;
        ++at;
    }
    // Nothing was read where a value must stand, as in [1,] where the cursor meets the closing
    // bracket after the comma.
    if (at == start)
        return std::nullopt;
    return Node{};
}

QMap<QString, QStringList> KeyOrder::accessoryOrder(const QByteArray &document)
{
    KeyOrder scanner{document};
    const auto root = scanner.parseValue();
    QMap<QString, QStringList> result;
    if (!root || root->kind != Node::Kind::object)
        return result;
    for (const auto &[key, value] : root->members) {
        if (key != QLatin1String("accessories"))
            continue;
        if (value.kind != Node::Kind::object)
            return result;
        for (const auto &[group, items] : value.members) {
            // A group that is not an object is left out; the other groups keep their order.
            if (items.kind != Node::Kind::object)
                continue;
            QStringList ids;
            for (const auto &member : items.members)
                ids << member.first;
            result.insert(group, ids);
        }
        return result;
    }
    return result;
}
