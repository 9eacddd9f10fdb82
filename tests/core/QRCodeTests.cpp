// Encoding QR codes: square module grids, whole-number scaling, and texts too long to encode.

#include "core/qr/QRCode.h"

#include <gtest/gtest.h>

namespace {

TEST(QRCode, EncodesASquareGridWithItsFinderPatterns)
{
    const auto code = QRCode::encode(QStringLiteral("https://example.com/ä"));
    ASSERT_TRUE(code);
    // Versions grow by 4 modules from 21.
    EXPECT_EQ((code->size - 21) % 4, 0);
    EXPECT_EQ(code->modules.size(), qsizetype(code->size) * code->size);
    // The finder pattern's corner and ring in the top-left, top-right and bottom-left corners.
    for (const auto &[x, y] : {std::pair{0, 0}, std::pair{code->size - 1, 0}, std::pair{0, code->size - 1}})
        EXPECT_TRUE(code->dark(x, y)) << x << "," << y;
    EXPECT_FALSE(code->dark(1, 1));
    EXPECT_TRUE(code->dark(3, 3));
}

TEST(QRCode, ScalesByTheSmallestWholeFactorReachingTheWidth)
{
    QRCode code;
    code.size = 25;
    EXPECT_EQ(code.scaleFor(1000), 40);
    code.size = 29;
    EXPECT_EQ(code.scaleFor(1000), 35); // 1015 pixels
    code.size = 0;
    EXPECT_EQ(code.scaleFor(1000), 0);
}

TEST(QRCode, RefusesATextTooLongForAnyVersion)
{
    EXPECT_FALSE(QRCode::encode(QString(4000, u'x')));
    EXPECT_TRUE(QRCode::encode(QString(1000, u'x')));
}

} // namespace
