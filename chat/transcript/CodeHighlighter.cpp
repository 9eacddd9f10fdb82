/*
 * Turns source text into coloured lines in three stages. A file name is mapped to a language name,
 * that name is looked up in a table built on first use, and the record found there drives one scan
 * that yields ordered tokens. The line builder then walks the text and the token list side by side
 * and cuts tokens at line breaks. A new language needs a record in languages() and a file name or
 * extension in language() that returns exactly the same name, or its files stay plain.
 */
#include "chat/transcript/CodeHighlighter.h"

#include <QHash>

#include <algorithm>
#include <array>
#include <initializer_list>
#include <span>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

// Byte-string copy of a keyword set that can be probed with a string_view. The views in words
// point into the strings in owned, so owned must not grow, shrink or be reassigned once words is
// filled. longest is counted in UTF-16 units and is 0 for an empty set.
struct CodeHighlighter::Language::Lookup {
    std::vector<std::string> owned;
    std::unordered_set<std::string_view> words;
    qsizetype longest = 0;
};

namespace {

using Words = std::span<const char *const>;

// Here and in the lists below words are compared by exact case, which is why both self and Self
// appear. A word that is missing is left uncoloured.
const char *const swiftWords[] = {
    "func",        "let",         "var",    "if",      "else",     "guard",     "for",    "in",        "while",
    "repeat",      "switch",      "case",   "default", "break",    "continue",  "return", "true",      "false",
    "nil",         "class",       "struct", "enum",    "protocol", "extension", "import", "public",    "private",
    "fileprivate", "internal",    "open",   "static",  "final",    "override",  "init",   "deinit",    "self",
    "Self",        "super",       "throws", "throw",   "try",      "catch",     "do",     "async",     "await",
    "some",        "any",         "where",  "as",      "is",       "inout",     "defer",  "typealias", "associatedtype",
    "mutating",    "nonisolated", "actor",  "lazy",    "weak",     "unowned"};
const char *const javascriptWords[] = {
    "function",  "const",  "let",        "var",     "if",      "else",       "for",      "of",     "in",    "while",
    "do",        "switch", "case",       "default", "break",   "continue",   "return",   "true",   "false", "null",
    "undefined", "new",    "class",      "extends", "import",  "export",     "from",     "as",     "async", "await",
    "try",       "catch",  "finally",    "throw",   "typeof",  "instanceof", "this",     "super",  "yield", "interface",
    "type",      "enum",   "implements", "public",  "private", "protected",  "readonly", "static", "void"};
const char *const pythonWords[] = {"def",    "class",    "if",     "elif",     "else",  "for",    "in",      "while", "return",
                                   "import", "from",     "as",     "with",     "try",   "except", "finally", "raise", "True",
                                   "False",  "None",     "and",    "or",       "not",   "is",     "lambda",  "yield", "pass",
                                   "break",  "continue", "global", "nonlocal", "async", "await",  "assert",  "del",   "self"};
const char *const rustWords[] = {"fn",     "let",    "mut",      "if",     "else",  "match", "for",    "in",    "while",
                                 "loop",   "break",  "continue", "return", "true",  "false", "struct", "enum",  "impl",
                                 "trait",  "pub",    "use",      "mod",    "crate", "self",  "Self",   "super", "const",
                                 "static", "async",  "await",    "move",   "ref",   "where", "as",     "dyn",   "type",
                                 "unsafe", "extern", "Some",     "None",   "Ok",    "Err"};
const char *const goWords[] = {"func",   "var",   "const",   "if",      "else",      "for",         "range",
                               "switch", "case",  "default", "break",   "continue",  "return",      "true",
                               "false",  "nil",   "type",    "struct",  "interface", "map",         "chan",
                               "go",     "defer", "select",  "package", "import",    "fallthrough", "goto"};
// One list serves all the extensions mapped to c and also php, so it mixes words of several
// languages, such as fun, namespace and extends.
const char *const cWords[] = {
    "if",      "else",      "for",        "while",     "do",    "switch",   "case",    "default",   "break",   "continue",
    "return",  "true",      "false",      "null",      "nil",   "new",      "class",   "struct",    "enum",    "public",
    "private", "protected", "static",     "const",     "void",  "int",      "long",    "float",     "double",  "char",
    "bool",    "boolean",   "import",     "package",   "try",   "catch",    "finally", "throw",     "throws",  "this",
    "super",   "extends",   "implements", "interface", "final", "override", "virtual", "namespace", "using",   "template",
    "typedef", "fun",       "val",        "var",       "async", "await",    "sizeof",  "goto",      "include", "define"};
// Shared by shell, make and dockerfile, hence FROM and ifeq beside fi.
const char *const shellWords[] = {
    "if",      "then",   "else",     "elif",   "fi",     "for",   "in",       "do",    "done",       "while",  "until",
    "case",    "esac",   "function", "return", "export", "local", "readonly", "set",   "unset",      "source", "echo",
    "exit",    "cd",     "sudo",     "FROM",   "RUN",    "COPY",  "ADD",      "CMD",   "ENTRYPOINT", "ENV",    "ARG",
    "WORKDIR", "EXPOSE", "USER",     "VOLUME", "LABEL",  "ifeq",  "ifneq",    "endif", "include"};
const char *const rubyWords[] = {"def",           "class",      "module", "if",     "elsif",  "else",  "unless", "end",  "do",
                                 "while",         "until",      "for",    "in",     "return", "true",  "false",  "nil",  "self",
                                 "yield",         "require",    "begin",  "rescue", "ensure", "raise", "then",   "case", "when",
                                 "attr_accessor", "attr_reader"};
const char *const sqlWords[] = {"select", "from",   "where",  "insert",   "into",  "values",     "update",  "set",   "delete",
                                "create", "table",  "drop",   "alter",    "index", "join",       "left",    "right", "inner",
                                "outer",  "on",     "and",    "or",       "not",   "null",       "as",      "order", "by",
                                "group",  "having", "limit",  "primary",  "key",   "references", "default", "true",  "false",
                                "is",     "in",     "exists", "distinct", "union"};
const char *const luaWords[] = {"function", "local",  "if",    "then",   "else", "elseif", "end", "for", "in", "do",
                                "while",    "repeat", "until", "return", "true", "false",  "nil", "and", "or", "not"};

const char *const cExtra[] = {"function", "echo", "foreach", "as"};
const char *const jsonWords[] = {"true", "false", "null"};
const char *const yamlWords[] = {"true", "false", "null", "yes", "no", "on", "off"};
const char *const cssWords[] = {"important", "media", "import", "keyframes", "from", "to"};

// Merges the lists into one set, so a word that occurs twice counts once. With upperToo each word
// is stored as given and in capitals: select and SELECT both match, Select does not.
QSet<QString> wordSet(std::initializer_list<Words> lists, bool upperToo = false)
{
    QSet<QString> set;
    for (const Words &list : lists) {
        for (const char *word : list) {
            set.insert(QString::fromLatin1(word));
            if (upperToo)
                set.insert(QString::fromLatin1(word).toUpper());
        }
    }
    return set;
}

QSet<QChar> quoteSet(QStringView characters)
{
    QSet<QChar> set;
    for (const QChar c : characters)
        set.insert(c);
    return set;
}

// Builds a complete record, lookup included. isKeyword dereferences lookup without a null test, so
// a Language put together in any other way has to bring one as well.
CodeHighlighter::Language make(const char *name, QSet<QString> keywords, QStringList lineComment,
                               std::optional<std::pair<QString, QString>> blockComment, QStringView quotes,
                               QStringList blockStrings = {})
{
    // The initialisers follow the order in which Language declares its fields. The last one is
    // lookup, which is filled in below from the keywords now held by the record.
    CodeHighlighter::Language language{QString::fromLatin1(name),
                                       std::move(keywords),
                                       std::move(lineComment),
                                       std::move(blockComment),
                                       quoteSet(quotes),
                                       std::move(blockStrings),
                                       nullptr};
    auto lookup = std::make_shared<CodeHighlighter::Language::Lookup>();
    lookup->owned.reserve(language.keywords.size());
    for (const QString &word : std::as_const(language.keywords)) {
        lookup->owned.push_back(word.toStdString());
        lookup->longest = std::max(lookup->longest, word.size());
    }
    // The views are taken in a second pass, after the last push_back. A short std::string can keep
    // its characters inside the object itself, so a reallocation of owned would leave earlier
    // views dangling.
    for (const std::string &word : lookup->owned)
        lookup->words.insert(word);
    // Copies of the record share this one object, so the views stay valid when the record is
    // copied into the table and out of it again.
    language.lookup = std::move(lookup);
    return language;
}

// Records keyed by their own name. The function-local static is filled on the first call, and C++
// makes that initialisation thread-safe; afterwards the table is only read.
const QHash<QString, CodeHighlighter::Language> &languages()
{
    static const QHash<QString, CodeHighlighter::Language> table = [] {
        const QStringList slashes = {QStringLiteral("//")};
        const QStringList hash = {QStringLiteral("#")};
        const QStringList dashes = {QStringLiteral("--")};
        const auto cBlock = std::make_pair(QStringLiteral("/*"), QStringLiteral("*/"));
        const auto htmlBlock = std::make_pair(QStringLiteral("<!--"), QStringLiteral("-->"));
        QHash<QString, CodeHighlighter::Language> t;
        const auto add = [&t](const CodeHighlighter::Language &language) { t.insert(language.name, language); };
        add(make("swift", wordSet({swiftWords}), slashes, cBlock, u"\""));
        add(make("javascript", wordSet({javascriptWords}), slashes, cBlock, u"\"'`"));
        // The triple markers are kept apart from the single quote characters because tokens() has
        // to try them first.
        add(make("python", wordSet({pythonWords}), hash, std::nullopt, u"\"'",
                 {QStringLiteral("\"\"\""), QStringLiteral("'''")}));
        // Only the double quote opens a string, so a lifetime such as 'a does not swallow the rest
        // of its line.
        add(make("rust", wordSet({rustWords}), slashes, cBlock, u"\""));
        add(make("go", wordSet({goWords}), slashes, cBlock, u"\"'`"));
        add(make("c", wordSet({cWords, cExtra}), slashes, cBlock, u"\"'"));
        // The one record with two line comment markers; a position is tested against // and then
        // against #.
        add(make("php", wordSet({cWords, cExtra}), {QStringLiteral("//"), QStringLiteral("#")}, cBlock, u"\"'"));
        for (const char *name : {"shell", "make", "dockerfile"})
            add(make(name, wordSet({shellWords}), hash, std::nullopt, u"\"'"));
        add(make("ruby", wordSet({rubyWords}), hash, std::nullopt, u"\"'"));
        add(make("json", wordSet({jsonWords}), slashes, std::nullopt, u"\""));
        for (const char *name : {"yaml", "toml"})
            add(make(name, wordSet({yamlWords}), hash, std::nullopt, u"\"'"));
        add(make("css", wordSet({cssWords}), {}, cBlock, u"\"'"));
        // Without keywords longest stays 0, and isKeyword turns every word away at its length
        // test.
        add(make("html", {}, {}, htmlBlock, u"\"'"));
        add(make("sql", wordSet({sqlWords}, true), dashes, cBlock, u"\"'"));
        add(make("lua", wordSet({luaWords}), dashes, std::nullopt, u"\"'"));
        return t;
    }();
    return table;
}

// Character classes of one code point.
bool isNumberChar(char32_t c)
{
    if (c < 0x80)
        return c >= '0' && c <= '9';
    // Accepts more than decimal digits: ½ counts as a number too.
    return QChar::isNumber(c);
}

// Letters, numbers, the underscore and combining marks. This decides where a word ends, and also
// whether a number or a line comment may start after the preceding character.
bool isWordChar(char32_t c)
{
    if (c < 0x80)
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
    if (QChar::isLetterOrNumber(c))
        return true;
    // Combining marks belong to the letter before them.
    const auto category = QChar::category(c);
    return category == QChar::Mark_NonSpacing || category == QChar::Mark_SpacingCombining || category == QChar::Mark_Enclosing;
}

// A loose test for the units of a number: 0xFF, 1_000, 3.14 and 1e5 each pass as one run, while
// the p of 10px ends it. The run is not checked for being well formed, so 1.2.3 is one number as
// well.
bool isHexRunChar(char16_t c)
{
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F') || c == '.' || c == '_' || c == 'x'
        || c == 'X';
}

// The code point at i and its length in code units.
inline char32_t codePointAt(QStringView text, qsizetype i, qsizetype *units)
{
    // i must be below text.size(). An unpaired surrogate is returned as it is with a length of 1,
    // so a scan over broken text still moves forward.
    const char16_t c = text[i].unicode();
    if (QChar::isHighSurrogate(c) && i + 1 < text.size() && QChar::isLowSurrogate(text[i + 1].unicode())) {
        *units = 2;
        return QChar::surrogateToUcs4(c, text[i + 1].unicode());
    }
    *units = 1;
    return c;
}

// The code point that ends just before i.
inline char32_t codePointBefore(QStringView text, qsizetype i)
{
    // i must be at least 1. The test for i >= 2 keeps the look at the high surrogate inside the
    // text.
    const char16_t c = text[i - 1].unicode();
    if (QChar::isLowSurrogate(c) && i >= 2 && QChar::isHighSurrogate(text[i - 2].unicode()))
        return QChar::surrogateToUcs4(text[i - 2].unicode(), c);
    return c;
}

// False when fewer units than the marker are left, so callers may probe right up to the end of the
// text.
inline bool startsWithAt(QStringView text, qsizetype i, QStringView marker)
{
    return text.size() - i >= marker.size() && text.mid(i, marker.size()) == marker;
}

// Tests in order of cost: the length, then an ASCII copy on the stack probed in the byte-string
// set, and the QString set only for a word with a character outside ASCII.
bool isKeyword(QStringView word, const CodeHighlighter::Language &language)
{
    const auto &lookup = *language.lookup;
    // This also keeps the loop below inside buffer. The longest keyword in the tables is
    // associatedtype with 14 units, so at most 14 are copied; a keyword of more than 64 units
    // would need a larger buffer.
    if (word.size() > lookup.longest)
        return false;
    char buffer[64];
    for (qsizetype k = 0; k < word.size(); ++k) {
        const char16_t c = word[k].unicode();
        if (c >= 0x80)
            return language.keywords.contains(word.toString());
        buffer[k] = char(c);
    }
    return lookup.words.count(std::string_view(buffer, size_t(word.size()))) > 0;
}

} // namespace

std::optional<CodeHighlighter::Language> CodeHighlighter::Language::named(const std::optional<QString> &name)
{
    // A missing name simply means no language, so highlight() can hand on its argument unchecked.
    if (!name)
        return std::nullopt;
    const auto found = languages().constFind(*name);
    if (found == languages().constEnd())
        return std::nullopt;
    return *found;
}

std::optional<QString> CodeHighlighter::language(const QString &fileName)
{
    // Lower-casing lets Makefile, MAKEFILE and A.CPP all be recognised. In return, the names and
    // extensions compared below must be written in lower case.
    const QString name = fileName.toLower();
    if (name == QStringLiteral("makefile") || name == QStringLiteral("gnumakefile"))
        return QStringLiteral("make");
    if (name == QStringLiteral("dockerfile") || name == QStringLiteral("containerfile"))
        return QStringLiteral("dockerfile");
    static const QStringList shellNames = {QStringLiteral(".bashrc"), QStringLiteral(".zshrc"), QStringLiteral(".profile"),
                                           QStringLiteral(".bash_profile"), QStringLiteral(".env")};
    // Whole names are tested before extensions: .bashrc has its only dot at index 0 and would be
    // turned away below.
    if (shellNames.contains(name))
        return QStringLiteral("shell");
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    // -1 means no dot at all, and 0 means a dot-file without an extension, such as .gitignore.
    if (dot <= 0)
        return std::nullopt;
    // Extensions are stored without the dot. insert replaces, so an extension listed under two
    // languages would go to the later one.
    static const QHash<QString, QString> byExtension = [] {
        QHash<QString, QString> t;
        const auto add = [&t](const char *language, std::initializer_list<const char *> extensions) {
            for (const char *extension : extensions)
                t.insert(QString::fromLatin1(extension), QString::fromLatin1(language));
        };
        add("swift", {"swift"});
        add("javascript", {"js", "jsx", "mjs", "cjs", "ts", "tsx", "vue", "svelte"});
        add("python", {"py", "pyi"});
        add("rust", {"rs"});
        add("go", {"go"});
        add("c", {"c", "h", "cc", "cpp", "cxx", "hpp", "m", "mm", "java", "kt", "kts", "cs", "dart", "scala"});
        add("shell", {"sh", "bash", "zsh", "fish", "command"});
        add("ruby", {"rb"});
        add("json", {"json", "jsonc", "lock"});
        add("yaml", {"yml", "yaml"});
        add("toml", {"toml", "ini", "cfg", "conf"});
        add("css", {"css", "scss", "less"});
        add("html", {"html", "htm", "xml", "plist", "svg", "xhtml"});
        add("sql", {"sql"});
        add("php", {"php"});
        add("lua", {"lua"});
        return t;
    }();
    // Only the part after the last dot counts: a.test.ts is looked up as ts.
    const auto found = byExtension.constFind(name.mid(dot + 1));
    if (found == byExtension.constEnd())
        return std::nullopt;
    return *found;
}

// At each position the cases are tried in their numbered order. The first that applies takes its
// whole token and moves i past it, so a quote inside a comment or a comment marker inside a string
// is not looked at. Each round moves i forward by at least one unit, which ends the loop and keeps
// the ranges sorted and apart. Plain words, spaces and punctuation produce no token.
QList<CodeHighlighter::TokenRange> CodeHighlighter::tokens(QStringView text, const Language &language)
{
    QList<TokenRange> out;
    const qsizetype n = text.size();
    qsizetype i = 0;
    const auto emit = [&out](qsizetype start, qsizetype end, Token kind) { out.append(TokenRange{start, end - start, kind}); };

    while (i < n) {
        const char16_t c = text[i].unicode();

        // 1. Block comment.
        if (language.blockComment && startsWithAt(text, i, language.blockComment->first)) {
            const qsizetype from = i + language.blockComment->first.size();
            const qsizetype close = text.indexOf(language.blockComment->second, from);
            const qsizetype end = close < 0 ? n : close + language.blockComment->second.size();
            emit(i, end, Token::comment);
            i = end;
            continue;
        }

        // 2. Line comment: only the first marker found here counts, and none starts right after
        // a word character or a colon.
        bool commented = false;
        for (const QString &marker : language.lineComment) {
            if (!startsWithAt(text, i, marker))
                continue;
            // Keeps the // after a URL scheme and the # in a#b from turning the rest of the line
            // into a comment. The break gives up on the remaining markers too, and the position
            // goes on to the string cases.
            if (i > 0) {
                const char32_t before = codePointBefore(text, i);
                if (before == ':' || isWordChar(before))
                    break;
            }
            // The line feed stays outside the token; the next round passes over it as plain text.
            const qsizetype feed = text.indexOf(u'\n', i);
            const qsizetype end = feed < 0 ? n : feed;
            emit(i, end, Token::comment);
            i = end;
            commented = true;
            break;
        }
        if (commented)
            continue;

        // 3. Block string.
        bool taken = false;
        // This has to come before the quote case, or """ would be read as an empty string followed
        // by a new opening quote.
        for (const QString &marker : language.blockStrings) {
            if (!startsWithAt(text, i, marker))
                continue;
            qsizetype j = i + marker.size();
            qsizetype end = n;
            while (j < n) {
                // A backslash hides the next unit, so an escaped quote cannot begin the closing
                // marker. j may step past n here; end then keeps its initial value n.
                if (text[j] == u'\\') {
                    j += 2;
                    continue;
                }
                if (startsWithAt(text, j, marker)) {
                    end = j + marker.size();
                    break;
                }
                ++j;
            }
            emit(i, end, Token::string);
            i = end;
            taken = true;
            break;
        }
        if (taken)
            continue;

        // 4. Quoted string.
        if (language.quotes.contains(QChar(c))) {
            // Only a backtick string may span lines. The others end at the line feed, which
            // becomes part of the token.
            const bool backtick = c == u'`';
            qsizetype j = i + 1;
            qsizetype end = n;
            while (j < n) {
                const char16_t d = text[j].unicode();
                if (d == u'\\') {
                    if (!backtick && j + 1 < n && text[j + 1] == u'\n') {
                        end = j + 2;
                        break;
                    }
                    j += 2;
                    continue;
                }
                // Only the character that opened the string closes it, so the apostrophe in "it's"
                // is passed over.
                if (d == c || (d == u'\n' && !backtick)) {
                    end = j + 1;
                    break;
                }
                ++j;
            }
            end = std::min(end, n);
            emit(i, end, Token::string);
            i = end;
            continue;
        }

        // The cases above compare markers and single units. From here on whole code points matter,
        // so that letters stored as surrogate pairs are recognised.
        qsizetype units = 1;
        const char32_t code = codePointAt(text, i, &units);

        // 5. Number, not inside a word.
        if (isNumberChar(code) && (i == 0 || !isWordChar(codePointBefore(text, i)))) {
            // Characters of a hex run are all ASCII and one unit long, so j can go unit by unit:
            // for 0x1F; at position 0 it stops at 4.
            qsizetype j = i;
            while (j < n && isHexRunChar(text[j].unicode()))
                ++j;
            // A number outside ASCII, such as ½, is not part of a hex run, so j has not moved.
            // Taking the whole code point keeps the scan advancing and does not split a surrogate
            // pair.
            if (j == i)
                j = i + units;
            emit(i, j, Token::number);
            i = j;
            continue;
        }

        // 6. Word.
        if (isWordChar(code)) {
            qsizetype j = i + units;
            while (j < n) {
                qsizetype w = 1;
                const char32_t next = codePointAt(text, j, &w);
                if (!isWordChar(next))
                    break;
                j += w;
            }
            // The complete word is compared, so format is not coloured for its leading for. Words
            // that are no keyword are consumed as well, which keeps the 2 of x2 from being taken
            // as a number.
            if (isKeyword(text.mid(i, j - i), language))
                emit(i, j, Token::keyword);
            i = j;
            continue;
        }

        // 7. Anything else.
        i += units;
    }
    return out;
}

Rgba CodeHighlighter::color(Token kind, bool dark)
{
    switch (kind) {
    case Token::keyword:
        return dark ? Rgba{0.99, 0.37, 0.64, 1} : Rgba{0.61, 0.14, 0.58, 1};
    case Token::string:
        return dark ? Rgba{0.99, 0.42, 0.36, 1} : Rgba{0.77, 0.10, 0.09, 1};
    case Token::comment:
        return dark ? Rgba{0.42, 0.47, 0.53, 1} : Rgba{0.36, 0.42, 0.47, 1};
    case Token::number:
        return dark ? Rgba{0.82, 0.75, 0.41, 1} : Rgba{0.11, 0.00, 0.81, 1};
    }
    // Reached only for a value outside the enumerators. A new Token kind needs a case above, and
    // also a slot and a loop entry for colours in highlight().
    return Rgba{};
}

// Merges two ordered sequences, the lines and the tokens. t moves only forward through the whole
// text, which works because tokens() returns its ranges sorted and without overlap.
QList<AttributedText> CodeHighlighter::highlight(const QString &text, const std::optional<QString> &name, bool dark)
{
    QList<TokenRange> found;
    // Otherwise found stays empty, and the loop below builds plain lines along the same path.
    if (text.size() <= maxHighlighted) {
        if (const auto language = Language::named(name))
            found = tokens(text, *language);
    }
    // Indexed by the numeric value of Token, so it needs one slot per enumerator. All runs of one
    // kind share a single attributes object.
    std::array<AttributedText::Attributes, 4> colours;
    for (const Token kind : {Token::keyword, Token::string, Token::comment, Token::number}) {
        TextAttributes attributes;
        attributes.foreground = TextColor::rgb(color(kind, dark));
        colours[size_t(kind)] = std::make_shared<const TextAttributes>(attributes);
    }

    QList<AttributedText> lines;
    const QStringView all(text);
    const qsizetype n = text.size();
    qsizetype lineStart = 0;
    qsizetype t = 0;
    while (true) {
        const qsizetype feed = text.indexOf(QLatin1Char('\n'), lineStart);
        qsizetype contentEnd = feed < 0 ? n : feed;
        // The comparison with lineStart keeps an empty line from looking at the unit before it,
        // which at the start of the text would be index -1. A CR at the end of a text without a
        // final line feed stays in its line.
        if (feed >= 0 && contentEnd > lineStart && text.at(contentEnd - 1) == u'\r')
            --contentEnd;

        AttributedText line;
        qsizetype pos = lineStart;
        while (t < found.size() && found[t].start < contentEnd) {
            const TokenRange &token = found[t];
            const qsizetype tokenEnd = token.start + token.length;
            // A token can end on the line break just passed, as a string cut off by its line feed
            // does. Nothing of it is left for this line.
            if (tokenEnd <= pos) {
                ++t;
                continue;
            }
            const qsizetype from = std::max(token.start, pos);
            const qsizetype to = std::min(tokenEnd, contentEnd);
            line.append(all.mid(pos, from - pos), AttributedText::plain());
            line.append(all.mid(from, to - from), colours[size_t(token.kind)]);
            pos = to;
            // t stays on this token, because the next line may have to colour the rest of it.
            if (tokenEnd > contentEnd)
                break;
            ++t;
        }
        line.append(all.mid(pos, contentEnd - pos), AttributedText::plain());

        if (feed < 0) {
            // A text that ends in a line feed gets no extra empty line, while an empty text still
            // yields one line.
            if (!line.isEmpty() || lines.isEmpty())
                lines.append(line);
            break;
        }
        lines.append(line);
        lineStart = feed + 1;
    }
    return lines;
}
