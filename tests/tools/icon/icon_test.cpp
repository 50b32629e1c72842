// The menu icon is the title knight with every pixel kept a sharp square: shrunk by taking every
// second pixel or grown by whole steps, centred, with the grass around him made clear and
// nothing else of him changed.
#include <gtest/gtest.h>

#include <QDir>
#include <QImage>
#include <QProcess>
#include <QTemporaryDir>

#include "icon.h"

namespace {

const QString kKnight = QStringLiteral(QUILLMOOR_SOURCE_DIR "/assets/title-knight.bmp");
constexpr QRgb kClear = 0x00000000;
constexpr QRgb kGrass = 0xff008000;

bool Clear(QRgb p) {
    return qAlpha(p) == 0;
}

// How the 32 x 32 knight lies in each icon: every `step`th source pixel becomes a square of
// `scale` pixels, `border` pixels in from the top left.
struct Placement {
    int size, step, scale, border;
};

// GoogleTest prints a case in words, not as the bytes of the struct.
void PrintTo(const Placement& p, std::ostream* os) {
    *os << p.size << " px: source step " << p.step << ", squares of " << p.scale << ", border "
        << p.border;
}

class KnightIconSizes : public ::testing::TestWithParam<Placement> {};

TEST_P(KnightIconSizes, SourcePixelsAsWholeSquaresCentredOnClear) {
    const Placement p = GetParam();
    const QImage knight = QImage(kKnight).convertToFormat(QImage::Format_ARGB32);
    ASSERT_EQ(knight.size(), QSize(32, 32));
    const QImage icon = quillmoor::icon::KnightIcon(knight, p.size);
    ASSERT_EQ(icon.size(), QSize(p.size, p.size));
    ASSERT_TRUE(icon.hasAlphaChannel());
    const int drawn = 32 / p.step * p.scale;
    int knightPixels = 0;
    for (int y = 0; y < p.size; ++y) {
        for (int x = 0; x < p.size; ++x) {
            const QRgb got = icon.pixel(x, y);
            const int sx = x - p.border, sy = y - p.border;
            if (sx < 0 || sy < 0 || sx >= drawn || sy >= drawn) {
                ASSERT_TRUE(Clear(got)) << p.size << " px: border pixel " << x << "," << y;
                continue;
            }
            const QRgb source = knight.pixel(sx / p.scale * p.step, sy / p.scale * p.step);
            if (Clear(got)) {
                // Only grass is cleared.
                ASSERT_EQ(source, kGrass) << p.size << " px: " << x << "," << y;
            } else {
                ASSERT_EQ(got, source) << p.size << " px: " << x << "," << y;
                ++knightPixels;
            }
        }
    }
    // The knight himself is all there and the grass at the corners is gone.
    EXPECT_GT(knightPixels, drawn * drawn / 4);
    EXPECT_TRUE(Clear(icon.pixel(p.border, p.border)));
    EXPECT_TRUE(Clear(icon.pixel(p.size - 1 - p.border, p.size - 1 - p.border)));
}

INSTANTIATE_TEST_SUITE_P(, KnightIconSizes,
                         ::testing::Values(Placement{16, 2, 1, 0}, Placement{24, 2, 1, 4},
                                           Placement{32, 1, 1, 0}, Placement{48, 1, 1, 8},
                                           Placement{64, 1, 2, 0}, Placement{128, 1, 4, 0},
                                           Placement{256, 1, 8, 0}),
                         [](const auto& info) { return "px" + std::to_string(info.param.size); });

// Grass enclosed by the figure's outline is part of the picture and stays; only the grass that
// reaches the edge is cleared.
TEST(KnightIcon, KeepsGrassInsideTheOutline) {
    QImage picture(32, 32, QImage::Format_RGB32);
    picture.fill(kGrass);
    for (int i = 8; i < 24; ++i) {
        for (const QPoint p : {QPoint(i, 8), QPoint(i, 23), QPoint(8, i), QPoint(23, i)})
            picture.setPixel(p, 0xff000000);
    }
    const QImage icon = quillmoor::icon::KnightIcon(picture, 32);
    EXPECT_TRUE(Clear(icon.pixel(0, 0)));
    EXPECT_TRUE(Clear(icon.pixel(7, 16)));
    EXPECT_EQ(icon.pixel(8, 16), 0xff000000);
    EXPECT_EQ(icon.pixel(16, 16), kGrass);
}

QProcess::ExitStatus RunTool(const QStringList& args, int* code, QString* err) {
    QProcess tool;
    tool.start(QStringLiteral(QUILLMOOR_ICON_TOOL), args);
    tool.waitForFinished(30000);
    *code = tool.exitCode();
    *err = QString::fromLocal8Bit(tool.readAllStandardError());
    return tool.exitStatus();
}

TEST(IconTool, WritesEveryThemeSizeAndRefusesBadInput) {
    QTemporaryDir out;
    int code = -1;
    QString err;
    ASSERT_EQ(RunTool({kKnight, out.path()}, &code, &err), QProcess::NormalExit);
    EXPECT_EQ(code, 0) << err.toStdString();
    for (const int size : quillmoor::icon::kSizes) {
        const QImage png(QStringLiteral("%1/%2x%2/apps/quillmoor.png").arg(out.path()).arg(size));
        EXPECT_EQ(png.size(), QSize(size, size));
    }

    RunTool({out.filePath(QStringLiteral("missing.bmp")), out.path()}, &code, &err);
    EXPECT_EQ(code, 1);
    EXPECT_TRUE(err.contains(QStringLiteral("missing.bmp"))) << err.toStdString();
    RunTool({kKnight}, &code, &err);
    EXPECT_EQ(code, 2);
    EXPECT_TRUE(err.contains(QStringLiteral("usage"))) << err.toStdString();
}

}  // namespace
