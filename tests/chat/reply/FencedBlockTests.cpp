// Which view a fenced block of a reply gets: QR codes, over-long QR bodies and code.

#include "chat/reply/FencedBlock.h"

#include <gtest/gtest.h>

namespace {

using BlockKind = FencedBlock::Kind;

// The language is matched without regard to case.
TEST(FencedBlock, AQrFenceOfAnyCaseWithABodyIsACode)
{
    for (const char *language : {"qr", "QR", "Qr"}) {
        const FencedBlock block = FencedBlock::choose(QStringLiteral("\n\nhttps://example.com\n\n"), QString::fromUtf8(language));
        EXPECT_EQ(block.kind, BlockKind::qr) << language;
        // Blank lines at the ends are not part of the code.
        EXPECT_EQ(block.text, QStringLiteral("https://example.com"));
    }
    // The first word of the info string picks the view and the rest holds attributes; the quotes
    // are not part of the label.
    const FencedBlock labelled = FencedBlock::choose(QStringLiteral("WIFI:S:home;;"), QStringLiteral("qr label=\"Wi-Fi\""));
    EXPECT_EQ(labelled.kind, BlockKind::qr);
    EXPECT_EQ(labelled.label, QStringLiteral("Wi-Fi"));
}

TEST(FencedBlock, OtherFencesAndEmptyQrBodiesAreCodeTitledAsWritten)
{
    // The language must match as a whole, so "qrcode" is no QR fence. Comparing whole blocks also
    // checks that the members besides kind and title stay empty.
    EXPECT_EQ(FencedBlock::choose(QStringLiteral("x"), QStringLiteral("qrcode")),
              (FencedBlock{BlockKind::code, {}, {}, QStringLiteral("qrcode"), {}}));
    // A body of nothing but white space leaves no code to draw, so the block falls back to code
    // and its title keeps the case as written.
    EXPECT_EQ(FencedBlock::choose(QStringLiteral("  \n "), QStringLiteral("Qr")).title, QStringLiteral("Qr"));
    EXPECT_EQ(FencedBlock::choose(QStringLiteral("  \n "), QStringLiteral("Qr")).kind, BlockKind::code);
    EXPECT_EQ(FencedBlock::choose(QStringLiteral("ls"), std::nullopt).title, QStringLiteral("Code"));
}

TEST(FencedBlock, AQrBodyOfAThousandCharactersFitsOneMoreDoesNot)
{
    // An emoji counts as one character.
    const QString thousand = QString(999, u'a') + QStringLiteral("\U0001F600");
    // The emoji takes two UTF-16 units, so size() is 1001 here. Counting units instead of
    // characters would turn this text down.
    EXPECT_EQ(FencedBlock::choose(thousand, QStringLiteral("qr")).kind, BlockKind::qr);
    const FencedBlock tooLong = FencedBlock::choose(thousand + u'b', QStringLiteral("qr"));
    EXPECT_EQ(tooLong.kind, BlockKind::qrTooLong);
    EXPECT_EQ(tooLong.title, QStringLiteral("QR Code"));
    // The message names both the actual length and the limit, with grouped digits.
    EXPECT_TRUE(tooLong.message.contains(QStringLiteral("1,001"))) << tooLong.message.toStdString();
    EXPECT_TRUE(tooLong.message.contains(QStringLiteral("1,000"))) << tooLong.message.toStdString();
}

} // namespace
