// The terminal engine fed the sequences a test terminal program sends (cursor moves, erasing,
// scroll regions, the alternate screen, wide characters and combining marks, colours), checked
// cell by cell; its scrollback, damage reports and the input it encodes for programs.

#include "core/terminal/TerminalEngine.h"

#include <cmath>

#include <QStringList>

#include <gtest/gtest.h>

#include <memory>

namespace {
// The rows of the screen as text, one character a cell ("." for an empty cell, "|" after a
// wide character's right half is skipped).
QStringList screenText(const TerminalEngine &engine)
{
    QStringList rows;
    for (int r = 0; r < engine.rows(); ++r) {
        QString row;
        for (int c = 0; c < engine.cols(); ++c) {
            const TerminalCell cell = engine.cell({r, c});
            if (cell.width == 0)
                row += QLatin1Char('|');
            else if (cell.count == 0)
                row += QLatin1Char('.');
            else
                row += cell.text();
        }
        rows << row;
    }
    return rows;
}

struct Fed {
    std::unique_ptr<TerminalEngine> engine;
    QByteArray sent;
};

Fed engineFed(int rows, int cols, const QByteArray &bytes)
{
    Fed fed{TerminalEngine::create(rows, cols), {}};
    fed.engine->setOutput([&fed](const char *b, qsizetype n) { fed.sent.append(b, n); });
    fed.engine->feed(bytes);
    return fed;
}
} // namespace

TEST(TerminalEngine, DrawsWhatProgramsWriteCellByCell)
{
    struct Case {
        const char *name;
        QByteArray bytes;
        QStringList screen;
    };
    const Case cases[] = {
        {"text wraps at the last column", "abcdefgh", {"abcdef", "gh....", "......"}},
        {"CR LF starts a line", "ab\r\ncd", {"ab....", "cd....", "......"}},
        {"cursor position (CUP), 1-based", "\x1b[2;3HX\x1b[1;1HY", {"Y.....", "..X...", "......"}},
        {"cursor up, down, forward, back", "\x1b[3;1Ha\x1b[2Ab\x1b[1Bc\x1b[3Cd\x1b[2De", {".b....", "..ce.d", "a....."}},
        {"erase to end of line (EL)", "abcdef\x1b[1;3H\x1b[K", {"ab....", "......", "......"}},
        {"erase whole screen (ED 2)", "abc\r\ndef\x1b[2J", {"......", "......", "......"}},
        {"insert and delete characters", "abcd\x1b[1;2H\x1b[2@XY\x1b[1;5H\x1b[1P", {"aXYbd.", "......", "......"}},
        {"save and restore the cursor", "\x1b[2;2H\x1b" "7\x1b[3;5HX\x1b" "8Y", {"......", ".Y....", "....X."}},
        {"a tab past the last stop stops at the last column", "a\tb", {"a....b", "......", "......"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const Fed fed = engineFed(3, 6, c.bytes);
        EXPECT_EQ(screenText(*fed.engine), c.screen);
    }
}

TEST(TerminalEngine, ScrollRegionsScrollOnlyTheirRows)
{
    // Rows 2 to 3 scroll; row 1 and row 4 stay.
    const Fed fed = engineFed(4, 4, "top\r\n1111\r\n2222\r\nbot\x1b[2;3r\x1b[3;1H\n3333\x1b[r");
    EXPECT_EQ(screenText(*fed.engine), (QStringList{"top.", "2222", "3333", "bot."}));
    // Lines scrolled inside a region never reach the scrollback.
    EXPECT_EQ(fed.engine->scrollbackLines(), 0);

    // Reverse index at the top of the region scrolls it down.
    const Fed down = engineFed(4, 4, "aaaa\r\nbbbb\r\ncccc\r\ndddd\x1b[2;3r\x1b[2;1H\x1bM");
    EXPECT_EQ(screenText(*down.engine), (QStringList{"aaaa", "....", "bbbb", "dddd"}));
}

TEST(TerminalEngine, TheAlternateScreenLeavesTheMainScreenAsItWas)
{
    Fed fed = engineFed(3, 5, "shell\r\n$ ");
    fed.engine->feed("\x1b[?1049h\x1b[2J\x1b[1;1Hvim");
    EXPECT_TRUE(fed.engine->altScreen());
    EXPECT_EQ(screenText(*fed.engine), (QStringList{"vim..", ".....", "....."}));
    fed.engine->feed("\x1b[?1049l");
    EXPECT_FALSE(fed.engine->altScreen());
    EXPECT_EQ(screenText(*fed.engine), (QStringList{"shell", "$ ...", "....."}));
    EXPECT_EQ(fed.engine->cursor(), (TerminalPos{1, 2}));
}

TEST(TerminalEngine, WideCharactersTakeTwoCellsAndMarksStayOnTheirCell)
{
    const Fed fed = engineFed(2, 6, QStringLiteral("a漢be\u0301!").toUtf8());
    EXPECT_EQ(screenText(*fed.engine).first(), QStringLiteral("a漢|be\u0301!"));
    const TerminalCell wide = fed.engine->cell({0, 1});
    EXPECT_EQ(wide.width, 2);
    EXPECT_EQ(fed.engine->cell({0, 2}).width, 0);
    const TerminalCell marked = fed.engine->cell({0, 4});
    ASSERT_EQ(marked.count, 2);
    EXPECT_EQ(marked.chars[1], U'\u0301');
    // A wide character that does not fit at the line's end goes to the next line whole.
    const Fed wrapped = engineFed(2, 4, QStringLiteral("abc漢").toUtf8());
    EXPECT_EQ(screenText(*wrapped.engine), (QStringList{"abc.", "漢|.."}));
    // Selected text gives the wide character once.
    EXPECT_EQ(fed.engine->text({0, 0}, {0, 5}), QStringLiteral("a漢be\u0301!"));
}

TEST(TerminalEngine, ColoursAndAttributesReachTheCells)
{
    const Fed fed = engineFed(1, 8, "\x1b[31ma\x1b[38;5;196mb\x1b[38;2;1;2;3mc\x1b[48;5;21md\x1b[0;1;3;4;7me\x1b[0mf");
    const TerminalEngine &e = *fed.engine;
    EXPECT_FALSE(e.cell({0, 0}).defaultFg);
    EXPECT_GT((e.cell({0, 0}).fg >> 16) & 0xff, 100u); // a red of the palette
    EXPECT_EQ(e.cell({0, 1}).fg, terminalRgb(255, 0, 0)); // 256 colours: the colour cube's red
    EXPECT_EQ(e.cell({0, 2}).fg, terminalRgb(1, 2, 3)); // truecolor
    EXPECT_FALSE(e.cell({0, 3}).defaultBg);
    EXPECT_EQ(e.cell({0, 3}).bg, terminalRgb(0, 0, 255));
    const TerminalCell styled = e.cell({0, 4});
    EXPECT_TRUE(styled.bold && styled.italic && styled.underline && styled.reverse);
    EXPECT_TRUE(styled.defaultFg);
    const TerminalCell plain = e.cell({0, 5});
    EXPECT_TRUE(plain.defaultFg && plain.defaultBg && !plain.bold);
}

// WCAG's contrast ratio of two colours.
double contrast(quint32 a, quint32 b)
{
    const auto luminance = [](quint32 rgb) {
        const auto channel = [](quint32 v) {
            const double c = double(v & 0xff) / 255;
            return c <= 0.03928 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
        };
        return 0.2126 * channel(rgb >> 16) + 0.7152 * channel(rgb >> 8) + 0.0722 * channel(rgb);
    };
    const double x = luminance(a) + 0.05;
    const double y = luminance(b) + 0.05;
    return std::max(x, y) / std::min(x, y);
}

TEST(TerminalEngine, TheColouredTextOfProgramsReadsOnLightAndDarkBackgrounds)
{
    // Blue, bright blue, red and green as ls and compilers use them; also after a reset.
    const Fed fed = engineFed(1, 8, "\x1b[34ma\x1b[94mb\x1b[31mc\x1b[32md");
    for (int pass = 0; pass < 2; ++pass) {
        for (int column = 0; column < 4; ++column) {
            const quint32 fg = fed.engine->cell({0, column}).fg & 0xffffff;
            EXPECT_GE(contrast(fg, 0x1e1e1e), 3.0) << column << " on dark, pass " << pass;
            EXPECT_GE(contrast(fg, 0xffffff), 3.0) << column << " on light, pass " << pass;
        }
        fed.engine->reset();
        const QByteArray again("\x1b[34ma\x1b[94mb\x1b[31mc\x1b[32md");
        fed.engine->feed(again.constData(), again.size());
    }
}

TEST(TerminalEngine, LinesScrolledOffTheTopAreKeptInTheScrollback)
{
    Fed fed = engineFed(2, 10, "\x1b[32mone\x1b[0m\r\ntwo\r\nthree\r\nfour");
    const TerminalEngine &e = *fed.engine;
    ASSERT_EQ(e.scrollbackLines(), 2);
    EXPECT_EQ(e.text({-2, 0}, {1, 9}), QStringLiteral("one\ntwo\nthree\nfour"));
    // Colours survive the compact form.
    EXPECT_FALSE(e.cell({-2, 0}).defaultFg);
    EXPECT_TRUE(e.cell({-2, 5}).defaultFg);
    // Wide characters and combining marks survive it too.
    Fed marked = engineFed(2, 6, QStringLiteral("漢e\u0301\r\nnext\r\nmore").toUtf8());
    ASSERT_EQ(marked.engine->scrollbackLines(), 1);
    EXPECT_EQ(marked.engine->text({-1, 0}, {-1, 5}), QStringLiteral("漢e\u0301"));
    EXPECT_EQ(marked.engine->cell({-1, 1}).width, 0);
    // Past the kept lines and past a line's end: empty cells.
    EXPECT_EQ(e.cell({-3, 0}).count, 0);
    EXPECT_EQ(e.cell({-1, 8}).count, 0);

    fed.engine->setScrollbackLimit(1);
    EXPECT_EQ(e.scrollbackLines(), 1);
    EXPECT_EQ(e.text({-1, 0}, {-1, 9}), QStringLiteral("two"));
    // A taller grid takes lines back from the scrollback.
    fed.engine->resize(3, 10);
    EXPECT_EQ(e.scrollbackLines(), 0);
    EXPECT_EQ(screenText(e).first(), QStringLiteral("two......."));

    fed.engine->reset();
    EXPECT_EQ(e.scrollbackLines(), 0);
    EXPECT_EQ(screenText(e), (QStringList{"..........", "..........", ".........."}));
}

TEST(TerminalEngine, DamageNamesTheChangedRowsAndScrollsAsMoves)
{
    Fed fed = engineFed(4, 8, "a\r\nb\r\nc\r\nd");
    fed.engine->takeDamage();
    fed.engine->feed("\x1b[2;1Hx");
    TerminalEngine::Damage damage = fed.engine->takeDamage();
    EXPECT_EQ(damage.rows, (std::vector<bool>{false, true, false, false}));
    EXPECT_TRUE(damage.moves.empty());

    // A line feed at the bottom scrolls: the rows move up as a block and only the new row is new.
    fed.engine->feed("\x1b[4;1H\r\ne");
    damage = fed.engine->takeDamage();
    ASSERT_EQ(damage.moves.size(), 1u);
    EXPECT_EQ(damage.moves[0].by, 1);
    EXPECT_EQ(damage.rows, (std::vector<bool>{false, false, false, true}));
    EXPECT_EQ(damage.pushed, 1);

    fed.engine->feed("\a\a");
    EXPECT_EQ(fed.engine->takeDamage().bells, 2);
}

TEST(TerminalEngine, EncodesKeysPastesAndMouseForThePrograms)
{
    Fed fed = engineFed(5, 20, "");
    const auto sent = [&](const std::function<void()> &act) {
        fed.sent.clear();
        act();
        return fed.sent;
    };
    EXPECT_EQ(sent([&] { fed.engine->character(U'c', TerminalEngine::control); }), QByteArray("\x03"));
    EXPECT_EQ(sent([&] { fed.engine->character(U'x', TerminalEngine::alt); }), QByteArray("\x1bx"));
    EXPECT_EQ(sent([&] { fed.engine->character(U'é', 0); }), QStringLiteral("é").toUtf8());
    EXPECT_EQ(sent([&] { fed.engine->key(TerminalEngine::Key::enter, 0); }), QByteArray("\r"));
    EXPECT_EQ(sent([&] { fed.engine->key(TerminalEngine::Key::up, 0); }), QByteArray("\x1b[A"));
    // Application cursor keys, as full-screen programs ask for them.
    fed.engine->feed("\x1b[?1h");
    EXPECT_EQ(sent([&] { fed.engine->key(TerminalEngine::Key::up, 0); }), QByteArray("\x1bOA"));

    // A paste goes as it is, or between the bracketed-paste marks once the program asked; a
    // pasted end mark cannot end the paste early.
    EXPECT_EQ(sent([&] { fed.engine->paste(QStringLiteral("ls\nrm")); }), QByteArray("ls\rrm"));
    fed.engine->feed("\x1b[?2004h");
    EXPECT_EQ(sent([&] { fed.engine->paste(QStringLiteral("a\x1b[201~b")); }), QByteArray("\x1b[200~ab\x1b[201~"));

    // The mouse is reported only while the program asks (SGR encoding here).
    EXPECT_EQ(sent([&] { fed.engine->mouseButton(1, true, 0); }), QByteArray());
    fed.engine->feed("\x1b[?1000h\x1b[?1006h");
    EXPECT_EQ(fed.engine->mouseMode(), TerminalEngine::MouseMode::click);
    fed.engine->mouseMove(2, 4, 0);
    EXPECT_EQ(sent([&] { fed.engine->mouseButton(1, true, 0); }), QByteArray("\x1b[<0;5;3M"));
}
