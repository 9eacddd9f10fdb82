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
        {"save and restore the cursor",
         "\x1b[2;2H\x1b"
         "7\x1b[3;5HX\x1b"
         "8Y",
         {"......", ".Y....", "....X."}},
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
    EXPECT_GT((e.cell({0, 0}).fg >> 16) & 0xff, 100u);    // a red of the palette
    EXPECT_EQ(e.cell({0, 1}).fg, terminalRgb(255, 0, 0)); // 256 colours: the colour cube's red
    EXPECT_EQ(e.cell({0, 2}).fg, terminalRgb(1, 2, 3));   // truecolor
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

// What a program prints must never crash the engine or corrupt its memory. Each case here made
// libvterm crash, write outside its grid or loop for good before the guard in front of it.

TEST(TerminalEngine, LongParameterListsKeepTheirMeaning)
{
    const auto zeros = [](int n) { return QByteArray("0;").repeated(n); };
    const auto oneCell = [](const QByteArray &bytes) { return engineFed(3, 6, bytes + "x").engine->cell({0, 0}); };

    // Seventeen attributes in one sequence: all of them apply.
    const TerminalCell all = oneCell("\x1b[1;2;3;4;5;6;7;8;9;10;11;12;13;14;15;16;17m");
    EXPECT_TRUE(all.bold && all.italic && all.underline && all.reverse && all.strike);
    // Past the sixteenth, and a colour whose five numbers straddle it, which is not cut apart.
    const TerminalCell late = oneCell("\x1b[" + zeros(16) + "1;31m");
    EXPECT_TRUE(late.bold);
    EXPECT_FALSE(late.defaultFg);
    EXPECT_EQ(oneCell("\x1b[" + zeros(14) + "38;2;10;20;30m").fg, terminalRgb(10, 20, 30));
    // The same read in two pieces.
    Fed split = engineFed(3, 6, "\x1b[" + zeros(10));
    split.engine->feed(zeros(8) + "1mx");
    EXPECT_TRUE(split.engine->cell({0, 0}).bold);
    // Modes: the last of seventeen hides the cursor.
    EXPECT_FALSE(engineFed(3, 6, "\x1b[?" + QByteArray("7;").repeated(16) + "25l").engine->cursorVisible());
    // A number past what the engine holds is the largest position, not a wrapped-around one.
    EXPECT_EQ(engineFed(3, 6, "\x1b[99999999999999999999;5H").engine->cursor(), (TerminalPos{2, 4}));
    // A control inside a sequence acts where it stands and the sequence goes on.
    EXPECT_EQ(screenText(*engineFed(3, 6, "abc\x1b[2\r;3Hx").engine).at(1), QStringLiteral("..x..."));
}

TEST(TerminalEngine, AShorterScreenReleasesAScrollRegionPastItsEnd)
{
    // A region on rows 30 to 45 of 50, the screen made 24 rows tall, a line feed on its bottom row.
    Fed fed = engineFed(50, 80, "top\x1b[30;45r\x1b[45;1H");
    fed.engine->resize(24, 80);
    fed.engine->feed("\x1b[24;1H\nX");
    // The screen gave up 21 lines to keep the cursor on it, and the line feed scrolled the whole
    // screen (inside a region no line would reach the scrollback): the region is gone, as other
    // terminals drop it on a resize.
    EXPECT_EQ(fed.engine->scrollbackLines(), 22);
    EXPECT_EQ(fed.engine->text({-22, 0}, {-22, 79}), QStringLiteral("top"));
    EXPECT_EQ(fed.engine->text({23, 0}, {23, 79}), QStringLiteral("X"));

    // The cursor stays where it was, in origin mode too (where positions count from the region).
    Fed origin = engineFed(50, 80, "\x1b[30;45r\x1b[?6h\x1b[3;4H");
    ASSERT_EQ(origin.engine->cursor(), (TerminalPos{31, 3}));
    origin.engine->resize(40, 80);
    EXPECT_EQ(origin.engine->cursor(), (TerminalPos{31, 3}));
    origin.engine->feed("\x1b[1;1Hy");
    EXPECT_EQ(origin.engine->cell({0, 0}).text(), QStringLiteral("y"));
    // A region that still fits is left alone.
    Fed fits = engineFed(50, 80, "\x1b[2;10r");
    fits.engine->resize(24, 80);
    fits.sent.clear();
    fits.engine->feed("\x1bP$qr\x1b\\");
    EXPECT_EQ(fits.sent, QByteArray("\x1bP1$r2;10r\x1b\\"));
}

TEST(TerminalEngine, AShorterScreenKeepsTheCursorOnIt)
{
    // Writing near the bottom with the cursor near the top: the engine would move the cursor
    // above the screen to keep the bottom line, and write there. The lines that far below go.
    Fed fed = engineFed(10, 10, "first\x1b[10;1Hbottom\x1b[2;3H");
    fed.engine->resize(3, 10);
    EXPECT_EQ(fed.engine->cursor(), (TerminalPos{1, 2}));
    fed.engine->feed("X");
    EXPECT_EQ(screenText(*fed.engine), (QStringList{"first.....", "..X.......", ".........."}));
}

TEST(TerminalEngine, WideCharactersNeverWritePastALine)
{
    // One column has no room for a wide character: the engine is at least two wide.
    const Fed narrow = engineFed(2, 1, QStringLiteral("字字").toUtf8());
    EXPECT_EQ(narrow.engine->cols(), 2);
    EXPECT_EQ(narrow.engine->cell({0, 0}).width, 2);
    // A wide character kept in the scrollback at a wider line's end, taken back into a narrower screen.
    Fed fed = engineFed(3, 4, QStringLiteral("ab字\r\n\r\n\r\n").toUtf8());
    ASSERT_EQ(fed.engine->scrollbackLines(), 1);
    fed.engine->resize(3, 3);
    fed.engine->resize(6, 3);
    EXPECT_EQ(fed.engine->scrollbackLines(), 0);
    EXPECT_EQ(screenText(*fed.engine).first(), QStringLiteral("ab."));
}

TEST(TerminalEngine, RepeatsTheLastCharacterAndOnlyWhenThereIsOne)
{
    struct Case {
        const char *name;
        QByteArray bytes;
        QString firstRow;
    };
    const Case cases[] = {
        {"three more", "x\x1b[3b", "xxxx.."},
        {"no count: one more", "x\x1b[b", "xx...."},
        {"stops at the line's end", "abc\x1b[100b", "abcccc"},
        {"a wide character", QStringLiteral("字\x1b[1b").toUtf8(), "字|字|.."},
        // Nothing was written yet: the engine looped here for good.
        {"nothing before it", "\x1b[5b", "......"},
        // The engine reads an escape's intermediates followed by "[" as the start of a sequence.
        {"nothing before it, after intermediates", "\x1b([5b", "......"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const Fed fed = engineFed(2, 6, c.bytes);
        EXPECT_EQ(screenText(*fed.engine).first(), c.firstRow);
        EXPECT_EQ(screenText(*fed.engine).at(1), QStringLiteral("......"));
    }
}

TEST(TerminalEngine, AResetEndsTheEscapeBeingRead)
{
    // An escape the engine had begun, then a reset and what would finish it: a repeat with
    // nothing written since the reset, which the engine never ended.
    Fed fed = engineFed(2, 6, "\x1b\xff");
    fed.engine->reset();
    fed.engine->feed("[2bx");
    EXPECT_EQ(screenText(*fed.engine).first(), QStringLiteral("[2bx.."));
}

TEST(TerminalEngine, AnswersStatusRequestsItKnowsAndRefusesTheOthers)
{
    Fed fed = engineFed(3, 6, "\x1bP$qr\x1b\\");
    EXPECT_EQ(fed.sent, QByteArray("\x1bP1$r1;3r\x1b\\"));
    // One it does not know, in two pieces: the engine would format its reply from the wrong arguments.
    fed.sent.clear();
    fed.engine->feed("ab\x1bP$q");
    fed.engine->feed("x\x1b\\cd");
    EXPECT_EQ(fed.sent, QByteArray("\x1bP0$r\x1b\\"));
    EXPECT_EQ(screenText(*fed.engine).first(), QStringLiteral("abcd.."));
    // A control between the escape and the "\\" that end it acts, and the request still ends there.
    fed.sent.clear();
    fed.engine->feed("\x1bP$qx\x1b\x13\\");
    EXPECT_EQ(fed.sent, QByteArray("\x1bP0$r\x1b\\"));
    // Opened after an escape's intermediates: refused, and what follows is plain text (the engine
    // would have read it as the request the escape opened).
    Fed after = engineFed(3, 8, "\x1b(P$qx\x1b\\P$qy\x1b\\");
    EXPECT_EQ(after.sent, QByteArray("\x1bP0$r\x1b\\"));
    EXPECT_EQ(screenText(*after.engine).first(), QStringLiteral("P$qy...."));
    // The engine reads only the last piece of a string it was given: a string that begins as
    // something else never reaches it, so a request at its end is no request.
    fed.sent.clear();
    fed.engine->feed("\x1bPxy");
    fed.engine->feed("$qz\a");
    EXPECT_EQ(fed.sent, QByteArray());
    // An escape inside it ends it unfinished: no answer, and what follows is read as it comes.
    fed.sent.clear();
    fed.engine->feed("\x1bP$qx\x1b\a\x1b[c");
    EXPECT_EQ(fed.sent, QByteArray("\x1b[?1;2c"));
}

TEST(TerminalEngine, LeavesOutTheC1ControlsOfText)
{
    // The engine moved the cursor back for each (past the line's start, and wrote there).
    struct Case {
        const char *name;
        QList<QByteArray> feeds;
        QString firstRow;
        TerminalPos cursor;
    };
    const Case cases[] = {
        {"at the start",
         {"\xc2\x9a"
          "a"},
         "a.....",
         {0, 1}},
        {"between letters",
         {"ab\xc2\x85\xc2\x9f"
          "c"},
         "abc...",
         {0, 3}},
        {"split across feeds",
         {"ab\xc2",
          "\x9a"
          "c"},
         "abc...",
         {0, 3}},
        {"with NUL and DEL inside, which the engine passes over",
         {QByteArray("\xc2\x00", 2),
          QByteArray("\x7f\x8f"
                     "a")},
         "a.....",
         {0, 1}},
        // The engine finishes the character after the control: its start shows cut short.
        {"with a control inside",
         {"\xc2\x1d\x9a"
          "a"},
         "\uFFFD\uFFFDa...",
         {0, 3}},
        {"other characters of the same first byte stay", {"\xc2\xa9\xc2", "\xb0"}, "©°....", {0, 2}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Fed fed = engineFed(2, 6, "");
        for (const QByteArray &bytes : c.feeds)
            fed.engine->feed(bytes);
        EXPECT_EQ(screenText(*fed.engine).first(), c.firstRow);
        EXPECT_EQ(fed.engine->cursor(), c.cursor);
    }
}
