// The QR bitmap shared by link sheets and reply QR blocks: at least 1000 pixels wide, every module a
// sharp square of one whole number of pixels, and none for a text too long to encode.

#include "core/qr/QRCode.h"
#include "ui/QRBitmap.h"

#include <gtest/gtest.h>

TEST(QRBitmap, AShortLinkIsAtLeast1000PixelsWithSharpSquareModules)
{
    const QString link = QStringLiteral("http://localhost:3000/");
    const QImage image = qrImage(link);
    const auto code = QRCode::encode(link);
    ASSERT_TRUE(code.has_value());
    ASSERT_FALSE(image.isNull());
    EXPECT_GE(image.width(), 1000);
    EXPECT_EQ(image.width(), image.height());
    ASSERT_EQ(image.width() % code->size, 0);
    const int scale = image.width() / code->size;
    // Every pixel of a module has the module's colour: black or white, nothing in between.
    for (int y = 0; y < image.height(); ++y) {
        const uchar *line = image.constScanLine(y);
        for (int x = 0; x < image.width(); ++x) {
            const uchar expected = code->dark(x / scale, y / scale) ? 0 : 255;
            ASSERT_EQ(line[x], expected) << x << "," << y;
        }
    }
}

TEST(QRBitmap, ATextTooLongForACodeGivesNoImage)
{
    EXPECT_TRUE(qrImage(QString(5000, QLatin1Char('x'))).isNull());
}
