// Long pasted texts: when a text is long, its lines, cutting a long insertion out of a change,
// and the chip's preview and summary.

#include "chat/composer/PastedTextRules.h"

#include <gtest/gtest.h>

namespace {

TEST(PastedTextRules, CountsLinesByLineFeedsOnly)
{
    const struct {
        QString text;
        qint64 lines;
    } cases[] = {
        {"", 0}, {"a", 1}, {"a\n", 1}, {"a\nb", 2}, {"\n", 1}, {"\n\n", 2}, {"a\r\nb", 2}, {"a\rb", 1},
    };
    for (const auto &c : cases)
        EXPECT_EQ(PastedTextRules::lineCount(c.text), c.lines) << c.text.toStdString();
}

TEST(PastedTextRules, ALongTextHas2000BytesOr40Lines)
{
    EXPECT_FALSE(PastedTextRules::isLong(QString(1999 - 38 - 1, u'x') + QString(38, u'\n') + u'x'));
    EXPECT_TRUE(PastedTextRules::isLong(QString(2000, u'x')));
    EXPECT_TRUE(PastedTextRules::isLong(QString("a\n").repeated(39) + u'a'));
    // Bytes, not characters: 1000 two-byte letters are 2000 bytes.
    EXPECT_TRUE(PastedTextRules::isLong(QString(1000, QChar(0x00E9))));
}

TEST(PastedTextRules, CutsTheLongInsertionOutOfAChange)
{
    QString forty;
    for (int i = 0; i < 40; ++i)
        forty += QChar(u'a' + i % 2) + QStringLiteral("\n");
    const QString old = QStringLiteral("abcdefghijk");
    const auto cut = PastedTextRules::extractLongPaste(old, old.left(6) + forty + old.mid(6));
    ASSERT_TRUE(cut);
    EXPECT_EQ(cut->inserted, forty);
    EXPECT_EQ(cut->remaining, old);

    // Typing one character, or a growth under 40 bytes, is never a paste.
    EXPECT_FALSE(PastedTextRules::extractLongPaste(old, old + u'x'));
    EXPECT_FALSE(PastedTextRules::extractLongPaste(old, old + QString("\n").repeated(39)));
    // A long text replacing a selection: the rest of the old text stays.
    const QString big(2500, u'z');
    const auto replaced = PastedTextRules::extractLongPaste(QStringLiteral("keep SELECTED end"),
                                                            QStringLiteral("keep ") + big + QStringLiteral(" end"));
    ASSERT_TRUE(replaced);
    EXPECT_EQ(replaced->inserted, big);
    EXPECT_EQ(replaced->remaining, QStringLiteral("keep  end"));
}

TEST(PastedTextRules, CutsOnCharacterBoundaries)
{
    // The old and new texts share the first byte of a two-byte letter; the cut must not split it.
    const QString old = QStringLiteral("x\u00E9");
    const QString inserted = QString(1200, QChar(0x00E8));
    const auto cut = PastedTextRules::extractLongPaste(old, QStringLiteral("x") + inserted + QStringLiteral("\u00E9"));
    ASSERT_TRUE(cut);
    EXPECT_EQ(cut->inserted, inserted);
    EXPECT_EQ(cut->remaining, old);
}

TEST(PastedTextRules, PreviewIsTheFirstLineUpTo120Characters)
{
    EXPECT_EQ(PastedTextRules::preview(QString(300, u'a') + "\nrest"), QString(120, u'a'));
    EXPECT_EQ(PastedTextRules::preview(QStringLiteral("\rstarts with a break")), QString());
    EXPECT_EQ(PastedTextRules::preview(QStringLiteral("first\u2028second")), QStringLiteral("first"));
    // A letter with a combining mark counts once.
    const QString accented = QString("e\u0301").repeated(130);
    EXPECT_EQ(PastedTextRules::preview(accented), QString("e\u0301").repeated(120));
}

TEST(PastedTextRules, SummaryGivesSizeAndGroupedLines)
{
    const QLocale english(QLocale::English, QLocale::UnitedStates);
    EXPECT_EQ(PastedTextRules::summary(PastedTextRules::make(QString(2500, u'x')), english),
              QStringLiteral("3 KB \u00B7 1 line"));
    const auto many = PastedTextRules::make(QString("ab\n").repeated(1234));
    EXPECT_EQ(many.lines, 1234);
    EXPECT_EQ(many.size, 3702);
    EXPECT_EQ(PastedTextRules::summary(many, english), QStringLiteral("4 KB \u00B7 1,234 lines"));
}

} // namespace
