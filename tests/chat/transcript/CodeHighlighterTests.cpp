// The keyword highlighter: languages by file name, tokens and coloured lines.

#include "TranscriptTestSupport.h"

#include "chat/transcript/CodeHighlighter.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace {

using Token = CodeHighlighter::Token;

// The tokens of a text as "kind:text" words, for compact expectations.
QStringList tokenWords(const QString &text, const char *language)
{
    const auto lang = CodeHighlighter::Language::named(QString::fromLatin1(language));
    // A language name that is not known gives one readable word, so a mistyped table row fails
    // with a clear difference and the empty optional is never dereferenced.
    if (!lang)
        return {QStringLiteral("no language")};
    // The order must follow the values of the token kind, because int(token.kind) is the index
    // below. A kind added to the enum needs its name here at the same place, or the lookup reads a
    // wrong entry or past the end.
    static const char *const names[] = {"keyword", "string", "comment", "number"};
    QStringList out;
    // Start and length count from the beginning of the whole text, not of a line, so mid() also
    // works for tokens that span lines. Text between tokens adds no word.
    for (const auto &token : CodeHighlighter::tokens(text, *lang))
        out << QString::fromLatin1(names[int(token.kind)]) + QLatin1Char(':') + text.mid(token.start, token.length);
    return out;
}

} // namespace

TEST(CodeHighlighter, LanguageByFileName)
{
    // Some files are known by their whole name, others by their extension, which ignores case as
    // "App.TSX" shows. One language can serve a family: Java and Kotlin scripts are both coloured
    // as "c".
    const struct {
        const char *file;
        std::optional<QString> language;
    } cases[] = {
        {"Makefile", QStringLiteral("make")},
        {"GNUmakefile", QStringLiteral("make")},
        {"Dockerfile", QStringLiteral("dockerfile")},
        {"Containerfile", QStringLiteral("dockerfile")},
        {".zshrc", QStringLiteral("shell")},
        {".env", QStringLiteral("shell")},
        {"App.TSX", QStringLiteral("javascript")},
        {"Main.java", QStringLiteral("c")},
        {"build.kts", QStringLiteral("c")},
        {"Cargo.lock", QStringLiteral("json")},
        {"site.conf", QStringLiteral("toml")},
        {"icon.svg", QStringLiteral("html")},
        {".gitignore", std::nullopt},
        {"README", std::nullopt},
        {"notes.md", std::nullopt},
    };
    for (const auto &c : cases)
        EXPECT_EQ(CodeHighlighter::language(QString::fromLatin1(c.file)), c.language) << c.file;
    EXPECT_FALSE(CodeHighlighter::Language::named(std::nullopt));
    // Unlike file extensions, language names must match in case.
    EXPECT_FALSE(CodeHighlighter::Language::named(QStringLiteral("Swift")));
    // A keyword added to or taken from either list has to change its count here too.
    EXPECT_EQ(CodeHighlighter::Language::named(QStringLiteral("swift"))->keywords.size(), 60);
    EXPECT_EQ(CodeHighlighter::Language::named(QStringLiteral("sql"))->keywords.size(), 82);
}

TEST(CodeHighlighter, Tokens)
{
    const struct {
        const char *language;
        QString text;
        QStringList tokens;
    } cases[] = {
        {"c",
         QStringLiteral("url = \"x\"; // https://a.b"),
         {QStringLiteral("string:\"x\""), QStringLiteral("comment:// https://a.b")}},
        {"c", QStringLiteral("go(https://example.com)"), {}},
        {"shell",
         QStringLiteral("x#y\n# c\necho $#x"),
         {QStringLiteral("comment:# c"), QStringLiteral("keyword:echo"), QStringLiteral("comment:#x")}},
        {"c",
         QStringLiteral("0x1F 1_000 3.14 utf8 x2"),
         {QStringLiteral("number:0x1F"), QStringLiteral("number:1_000"), QStringLiteral("number:3.14")}},
        {"sql", QStringLiteral("select SELECT Select"), {QStringLiteral("keyword:select"), QStringLiteral("keyword:SELECT")}},
        {"python",
         QStringLiteral("s = \"\"\"a\nb\"\"\" + 'c\nd'"),
         {QStringLiteral("string:\"\"\"a\nb\"\"\""), QStringLiteral("string:'c\n"), QStringLiteral("string:'")}},
        {"javascript", QStringLiteral("`a\\`\nb` x"), {QStringLiteral("string:`a\\`\nb`")}},
        {"html",
         QStringLiteral("<!-- c --><a href=\"x\">if</a>"),
         {QStringLiteral("comment:<!-- c -->"), QStringLiteral("string:\"x\"")}},
        {"make", QStringLiteral("ifeq x\ninclude y"), {QStringLiteral("keyword:ifeq"), QStringLiteral("keyword:include")}},
        {"dockerfile", QStringLiteral("FROM a\nRUN b"), {QStringLiteral("keyword:FROM"), QStringLiteral("keyword:RUN")}},
        {"c", QStringLiteral("/* open"), {QStringLiteral("comment:/* open")}},
        {"c", QStringLiteral("\"a\\\nb\" x"), {QStringLiteral("string:\"a\\\n"), QStringLiteral("string:\" x")}},
        {"swift", QStringLiteral("let caf\u00E9 = 1"), {QStringLiteral("keyword:let"), QStringLiteral("number:1")}},
    };
    for (const auto &c : cases)
        EXPECT_EQ(tokenWords(c.text, c.language), c.tokens) << c.language << " " << c.text.toStdString();
}

TEST(CodeHighlighter, LinesAndColours)
{
    EXPECT_EQ(CodeHighlighter::highlight(QString(), QStringLiteral("c"), false).size(), 1);
    // A final line feed closes its line and opens no further one, while an empty text still has
    // one line.
    EXPECT_EQ(CodeHighlighter::highlight(QStringLiteral("a\n"), QStringLiteral("c"), false).size(), 1);
    const auto two = CodeHighlighter::highlight(QStringLiteral("a\n\n"), QStringLiteral("c"), false);
    ASSERT_EQ(two.size(), 2);
    EXPECT_TRUE(two[1].isEmpty());

    // A block comment over two lines colours both; a CR before a line feed belongs to no line.
    const auto lines = CodeHighlighter::highlight(QStringLiteral("int x; /* a\r\nb */ y"), QStringLiteral("c"), true);
    ASSERT_EQ(lines.size(), 2);
    EXPECT_EQ(lines[0].string(), QStringLiteral("int x; /* a"));
    EXPECT_EQ(lines[1].string(), QStringLiteral("b */ y"));
    // The colours are asked for with the same flag that highlight() got above, so they can be
    // compared with the runs.
    const auto keyword = TextColor::rgb(CodeHighlighter::color(Token::keyword, true));
    const auto comment = TextColor::rgb(CodeHighlighter::color(Token::comment, true));
    EXPECT_EQ(lines[0].attributesAt(0).foreground, keyword);
    // Offset 4 is the "x" after "int ", which is plain, and offset 7 is the slash that opens the
    // comment.
    EXPECT_FALSE(lines[0].attributesAt(4).foreground);
    EXPECT_EQ(lines[0].attributesAt(7).foreground, comment);
    EXPECT_EQ(lines[1].attributesAt(0).foreground, comment);
    EXPECT_FALSE(lines[1].attributesAt(5).foreground);

    EXPECT_EQ(CodeHighlighter::color(Token::string, false), (Rgba{0.77, 0.10, 0.09, 1}));
    EXPECT_EQ(CodeHighlighter::color(Token::number, true), (Rgba{0.82, 0.75, 0.41, 1}));

    // Unknown languages and texts over 400,000 characters come back as plain lines.
    const QString big = QStringLiteral("int x;\n").repeated(400001 / 7 + 1).left(400001);
    // 57,144 repeats of seven characters are cut to 400,001, one over the limit. Each line holds
    // the keyword "int", so any highlighting would show up as a colour.
    const auto plain = CodeHighlighter::highlight(big, QStringLiteral("c"), false);
    EXPECT_TRUE(std::all_of(plain.cbegin(), plain.cend(),
                            [](const AttributedText &line) { return line.runCount() <= 1 && !line.attributesAt(0).foreground; }));
    // In a known language with "int" as a keyword, this text would split into more than one run.
    EXPECT_EQ(CodeHighlighter::highlight(QStringLiteral("int x"), QStringLiteral("cobol"), false)[0].runCount(), 1);
}
