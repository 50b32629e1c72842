// The committed pictures are exactly what quillmoor-art makes of their sources, and they keep
// the promises the map view relies on: 24-bit 32 x 32 bitmaps, exact turns and mirrors, clean
// masks, a knight that leaves no fringe on the ground he stands on, and tiles that join where the
// rooms put them side by side.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdlib>
#include <functional>
#include <set>
#include <tuple>
#include <vector>

#include "world_files.h"

namespace {

const QString kAssets = QStringLiteral(QUILLMOOR_SOURCE_DIR "/assets");
const QString kTool = QStringLiteral(QUILLMOOR_ART_TOOL);
constexpr int kSize = 32;
const QRgb kBlack = 0x000000;
const QRgb kWhite = 0xffffff;
const QRgb kGrass = 0x008000;
const QRgb kWater = 0x000080;

QString TileName(int k) {
    return QStringLiteral("tiles/%1.bmp").arg(k, 2, 10, QLatin1Char('0'));
}

QStringList AllNames() {
    QStringList names;
    for (int k = 0; k <= 56; ++k)
        names << TileName(k);
    names << QStringLiteral("title-knight.bmp");
    return names;
}

QImage Tile(int k) {
    return QImage(kAssets + "/" + TileName(k)).convertToFormat(QImage::Format_RGB32);
}

QRgb At(const QImage& image, int x, int y) {
    return image.pixel(x, y) & 0xffffff;
}

struct ToolRun {
    int exitCode;
    QString errors;
};

ToolRun RunTool(const QString& sourceDir, const QString& outDir) {
    QProcess tool;
    tool.start(kTool, {sourceDir, outDir});
    EXPECT_TRUE(tool.waitForFinished(60000)) << "quillmoor-art did not finish";
    return {tool.exitStatus() == QProcess::NormalExit ? tool.exitCode() : -1,
            QString::fromLocal8Bit(tool.readAllStandardError())};
}

QByteArray ReadFile(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

TEST(ArtBuild, RebuildingFromTheSourcesGivesTheCommittedFilesByteForByte) {
    QTemporaryDir out;
    ASSERT_TRUE(out.isValid());
    const ToolRun run = RunTool(kAssets + "/art", out.path());
    ASSERT_EQ(run.exitCode, 0) << run.errors.toStdString();
    for (const QString& name : AllNames()) {
        const QByteArray built = ReadFile(out.filePath(name));
        const QByteArray committed = ReadFile(kAssets + "/" + name);
        ASSERT_FALSE(built.isEmpty()) << "not built: " << name.toStdString();
        EXPECT_TRUE(built == committed)
            << "assets/" << name.toStdString()
            << " differs from what quillmoor-art makes; run `ninja art` and look at the change";
    }
}

TEST(ArtBuild, EveryPictureIsAnUncompressed24BitBitmapOf32By32) {
    for (const QString& name : AllNames()) {
        SCOPED_TRACE(name.toStdString());
        const QByteArray bytes = ReadFile(kAssets + "/" + name);
        ASSERT_EQ(bytes.size(), 3126);
        EXPECT_TRUE(bytes.startsWith("BM"));
        auto word = [&](int at) {
            return static_cast<int>(static_cast<uchar>(bytes[at])) |
                   static_cast<int>(static_cast<uchar>(bytes[at + 1])) << 8;
        };
        EXPECT_EQ(word(28), 24) << "bits per pixel";
        EXPECT_EQ(word(30), 0) << "compression";
        const QImage image = QImage::fromData(bytes, "BMP");
        EXPECT_EQ(image.size(), QSize(kSize, kSize));
    }
}

TEST(ArtBuild, BadSourcesAreRefusedNamingFileAndLine) {
    struct Case {
        const char* what;
        const char* file;
        std::function<void(QStringList&)> spoil;
        const char* expected;  // the start of the message
    };
    const std::vector<Case> cases = {
        {"a line missing", "03-path.txt", [](QStringList& l) { l.removeLast(); },
         "03-path.txt:32:"},
        {"a line too many", "03-path.txt", [](QStringList& l) { l << l.last(); },
         "03-path.txt:33:"},
        {"a short line", "27-mystic.txt", [](QStringList& l) { l[4].chop(1); }, "27-mystic.txt:5:"},
        {"a long line", "27-mystic.txt", [](QStringList& l) { l[9] += 'G'; }, "27-mystic.txt:10:"},
        {"a colour not in the palette", "01-wall.txt", [](QStringList& l) { l[6][3] = '?'; },
         "01-wall.txt:7:"},
        {"the knight's empty ground outside his sprites", "02-grass.txt",
         [](QStringList& l) { l[0][0] = '.'; }, "02-grass.txt:1:"},
        {"a palette line without its colour", "palette.txt", [](QStringList& l) { l << "Z 12 34"; },
         "palette.txt:"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QTemporaryDir dir;
        ASSERT_TRUE(dir.isValid());
        const QDir art(kAssets + "/art");
        for (const QString& name : art.entryList(QDir::Files)) {
            ASSERT_TRUE(QFile::copy(art.filePath(name), dir.filePath(name)));
        }
        QStringList lines = QString::fromUtf8(ReadFile(art.filePath(c.file))).split('\n');
        if (lines.last().isEmpty()) lines.removeLast();
        c.spoil(lines);
        QFile spoiled(dir.filePath(c.file));
        ASSERT_TRUE(spoiled.open(QIODevice::WriteOnly | QIODevice::Truncate));
        spoiled.write((lines.join('\n') + '\n').toUtf8());
        spoiled.close();

        const ToolRun run = RunTool(dir.path(), dir.filePath("out"));
        EXPECT_EQ(run.exitCode, 1);
        EXPECT_TRUE(run.errors.contains(c.expected)) << run.errors.toStdString();
        EXPECT_FALSE(QFile::exists(dir.filePath("out/title-knight.bmp")));
    }
}

TEST(ArtPictures, GrassAndOpenWaterAreEachOneFlatColour) {
    for (const auto& [tile, colour] : {std::pair{2, kGrass}, std::pair{18, kWater}}) {
        const QImage image = Tile(tile);
        for (int y = 0; y < kSize; ++y) {
            for (int x = 0; x < kSize; ++x) {
                ASSERT_EQ(At(image, x, y), colour) << "tile " << tile << " at " << x << "," << y;
            }
        }
    }
}

// Where a derived picture's pixel (x, y) comes from in its base.
using Source = std::function<QPoint(int x, int y)>;
const Source kTurn90 = [](int x, int y) { return QPoint(y, kSize - 1 - x); };
const Source kTurn180 = [](int x, int y) { return QPoint(kSize - 1 - x, kSize - 1 - y); };
const Source kTurn270 = [](int x, int y) { return QPoint(kSize - 1 - y, x); };
const Source kMirror = [](int x, int y) { return QPoint(kSize - 1 - x, y); };

TEST(ArtPictures, TurnedAndMirroredTilesAreExactCopiesOfTheirBase) {
    struct Case {
        int tile;
        int base;
        Source from;
    };
    const std::vector<Case> cases = {
        {5, 4, kTurn90},    {7, 6, kTurn90},    {8, 6, kTurn180},   {9, 6, kTurn270},
        {12, 10, kTurn180}, {13, 11, kTurn180}, {15, 14, kTurn90},  {16, 14, kTurn180},
        {17, 14, kTurn270}, {21, 19, kTurn180}, {22, 20, kTurn180}, {24, 23, kTurn90},
        {25, 23, kTurn180}, {26, 23, kTurn270}, {34, 33, kMirror},  {36, 35, kMirror},
        {39, 37, kMirror},  {44, 42, kMirror},  {45, 41, kMirror},  {49, 48, kMirror},
        {55, 53, kMirror},
    };
    // A clockwise quarter turn as seen on screen takes the top-left corner to the top-right.
    EXPECT_EQ(kTurn90(kSize - 1, 0), QPoint(0, 0));
    for (const Case& c : cases) {
        const QImage tile = Tile(c.tile);
        const QImage base = Tile(c.base);
        int wrong = 0;
        for (int y = 0; y < kSize; ++y) {
            for (int x = 0; x < kSize; ++x) {
                const QPoint p = c.from(x, y);
                if (At(tile, x, y) != At(base, p.x(), p.y())) ++wrong;
            }
        }
        EXPECT_EQ(wrong, 0) << "tile " << c.tile << " from tile " << c.base;
    }
}

const int kSprites[] = {37, 38, 39, 40};
int MaskOf(int sprite) {
    return sprite + 16;
}

TEST(ArtPictures, MasksArePureBlackAndWhiteAndSpritesAreBlackOutsideThem) {
    for (int sprite : kSprites) {
        const QImage image = Tile(sprite);
        const QImage mask = Tile(MaskOf(sprite));
        int figure = 0;
        for (int y = 0; y < kSize; ++y) {
            for (int x = 0; x < kSize; ++x) {
                const QRgb m = At(mask, x, y);
                ASSERT_TRUE(m == kBlack || m == kWhite) << "mask " << MaskOf(sprite);
                if (m == kWhite) {
                    ASSERT_EQ(At(image, x, y), kBlack)
                        << "sprite " << sprite << " shows colour outside its mask at " << x << ","
                        << y;
                } else {
                    ++figure;
                }
            }
        }
        // A knight, not an empty or a full square.
        EXPECT_GT(figure, 150) << "sprite " << sprite;
        EXPECT_LT(figure, 700) << "sprite " << sprite;
    }
}

// What the map view paints: the tile, AND the mask, OR the sprite.
QImage KnightOver(int ground, int sprite) {
    QImage out = Tile(ground);
    const QImage image = Tile(sprite);
    const QImage mask = Tile(MaskOf(sprite));
    for (int y = 0; y < kSize; ++y) {
        for (int x = 0; x < kSize; ++x) {
            out.setPixel(x, y, (At(out, x, y) & At(mask, x, y)) | At(image, x, y));
        }
    }
    return out;
}

TEST(ArtPictures, TheKnightLeavesTheGroundUnchangedAroundHim) {
    for (int ground : {2, 18, 3, 4, 6}) {
        const QImage tile = Tile(ground);
        for (int sprite : kSprites) {
            const QImage painted = KnightOver(ground, sprite);
            const QImage image = Tile(sprite);
            const QImage mask = Tile(MaskOf(sprite));
            int wrong = 0;
            for (int y = 0; y < kSize; ++y) {
                for (int x = 0; x < kSize; ++x) {
                    const QRgb want = At(mask, x, y) == kWhite ? At(tile, x, y) : At(image, x, y);
                    if (At(painted, x, y) != want) ++wrong;
                }
            }
            EXPECT_EQ(wrong, 0) << "sprite " << sprite << " over tile " << ground;
        }
    }
}

TEST(ArtPictures, TheTitleKnightIsTheFrontViewOnGrass) {
    const QImage title =
        QImage(kAssets + "/title-knight.bmp").convertToFormat(QImage::Format_RGB32);
    EXPECT_TRUE(title == KnightOver(2, 40));
}

// Neighbours that meet in the rooms and on the title window: along every shared edge the two
// tiles must agree on what the edge pixel is (water, grass...), or a seam shows.
using Kind = std::function<int(QRgb)>;
const Kind kWatery = [](QRgb c) { return qBlue(c) > qRed(c) && qBlue(c) > qGreen(c) ? 1 : 0; };
const Kind kIsGrass = [](QRgb c) { return c == kGrass ? 1 : 0; };
const Kind kIsOpenWater = [](QRgb c) { return c == kWater ? 1 : 0; };

// Whether two edge pixels that touch, one on each tile, join without a seam.
using Joins = std::function<bool(QRgb, QRgb)>;
Joins SameKind(const Kind& kind) {
    return [kind](QRgb p, QRgb q) { return kind(p) == kind(q); };
}
// A bridge may stand next to anything but must never put water beside grass, or the other way
// round: that shows as a blue notch in the bank.
const Joins kNoWaterBesideGrass = [](QRgb p, QRgb q) {
    auto grassy = [](QRgb c) { return qGreen(c) > qRed(c) && qGreen(c) > qBlue(c); };
    return !(kWatery(p) && grassy(q)) && !(grassy(p) && kWatery(q));
};

// Mismatched edge pixels between horizontally and vertically adjacent tiles of `layout`.
std::vector<std::string> Seams(const std::vector<std::vector<int>>& layout, const Joins& joins) {
    std::vector<std::string> seams;
    auto compare = [&](int a, int b, bool across) {
        const QImage left = Tile(a), right = Tile(b);
        for (int i = 0; i < kSize; ++i) {
            const QRgb p = across ? At(left, kSize - 1, i) : At(left, i, kSize - 1);
            const QRgb q = across ? At(right, 0, i) : At(right, i, 0);
            if (!joins(p, q)) {
                seams.push_back(std::to_string(a) + (across ? " | " : " over ") +
                                std::to_string(b) + " at " + std::to_string(i));
                return;
            }
        }
    };
    for (size_t r = 0; r < layout.size(); ++r) {
        for (size_t c = 0; c < layout[r].size(); ++c) {
            if (c + 1 < layout[r].size()) compare(layout[r][c], layout[r][c + 1], true);
            if (r + 1 < layout.size()) compare(layout[r][c], layout[r + 1][c], false);
        }
    }
    return seams;
}

TEST(ArtPictures, NeighbouringTilesJoinWithoutSeams) {
    using Layout = std::vector<std::vector<int>>;
    struct Case {
        const char* what;
        Layout layout;
        Joins joins;
    };
    // A small lake with a grass bank in a meadow: its water and its land are both checked.
    const Layout grassLake = {{2, 2, 2, 2, 2, 2},
                              {2, 20, 26, 26, 21, 2},
                              {2, 25, 18, 18, 23, 2},
                              {2, 19, 24, 24, 22, 2},
                              {2, 2, 2, 2, 2, 2}};
    const std::vector<Case> cases = {
        {"lake with an earth bank",
         {{11, 17, 17, 12}, {16, 18, 18, 14}, {16, 18, 18, 14}, {10, 15, 15, 13}},
         SameKind(kWatery)},
        {"lake with a grass bank", grassLake, SameKind(kWatery)},
        {"grass bank meeting the grass around it", grassLake, SameKind(kIsGrass)},
        {"lake whose bank changes kind",
         {{11, 26, 17, 21}, {25, 18, 18, 14}, {16, 18, 18, 23}, {19, 15, 24, 13}},
         SameKind(kWatery)},
        {"paths on grass",
         {{7, 5, 8, 7, 8}, {4, 2, 6, 9, 4}, {6, 5, 5, 5, 9}, {2, 2, 2, 2, 2}},
         SameKind(kIsGrass)},
        {"the serpent on the title window",
         {{52, 18, 18, 18, 18, 18, 18}, {51, 48, 18, 49, 50, 48, 18}},
         SameKind(kIsOpenWater)},
        // Its rails stand on whatever lies beside it: open water, a river's two banks (the first
        // room) or a lake's edge (the second); paths lead on and off it.
        {"the bridge over open water", {{18, 31, 18}, {18, 31, 18}}, kNoWaterBesideGrass},
        {"the bridge across a river",
         {{2, 4, 2}, {26, 31, 26}, {24, 31, 24}, {2, 4, 2}},
         kNoWaterBesideGrass},
        {"the bridge along a lake's edge",
         {{2, 4, 2}, {26, 31, 21}, {18, 31, 23}, {24, 31, 22}, {2, 4, 2}},
         kNoWaterBesideGrass},
    };
    for (const Case& c : cases) {
        const auto seams = Seams(c.layout, c.joins);
        EXPECT_TRUE(seams.empty()) << c.what << ": " << seams.front();
    }
}

// Every pair of squares side by side in the shipped rooms: the tile on the left or above, the tile
// on the right or below, whether they sit side by side (across) or one over the other, and where
// the first lies. The checks below report each kind of pair once, at its first place.
struct Pair {
    int first;
    int second;
    bool across;
    std::string where;
};

std::vector<Pair> RoomPairs() {
    std::vector<Pair> pairs;
    for (const char* name : {"Room1.dat", "Room2.dat"}) {
        quillmoor::WorldGrid World{};
        const auto error = quillmoor::LoadWorld((kAssets + "/" + name).toStdString(), World);
        EXPECT_FALSE(error.has_value()) << *error;
        for (int row = 1; row <= quillmoor::kMapRows; ++row) {
            for (int column = 1; column <= quillmoor::kMapColumns; ++column) {
                const std::string at = std::string(name) + " (" + std::to_string(column) + "," +
                                       std::to_string(row) + ")";
                if (column < quillmoor::kMapColumns)
                    pairs.push_back(
                        {World[column][row], World[column + 1][row], true, at + " | right"});
                if (row < quillmoor::kMapRows)
                    pairs.push_back(
                        {World[column][row], World[column][row + 1], false, at + " over below"});
            }
        }
    }
    return pairs;
}

// The pixel at place `i` along the shared edge: on the first tile's right or bottom edge, or on
// the second tile's left or top edge.
QRgb FirstEdge(const QImage& tile, bool across, int i) {
    return across ? At(tile, kSize - 1, i) : At(tile, i, kSize - 1);
}
QRgb SecondEdge(const QImage& tile, bool across, int i) {
    return across ? At(tile, 0, i) : At(tile, i, 0);
}

bool IsRough(int tile) {
    return (tile >= 32 && tile <= 36) || tile == 46;
}

// The olive of the rough ground's strokes, ridges and stones, as opposed to its black ground.
bool Olive(QRgb c) {
    return qRed(c) > qBlue(c) + 20 && qGreen(c) > qBlue(c) + 20 &&
           std::abs(qRed(c) - qGreen(c)) < 30;
}

// The rough ground is one texture: a stroke that reaches the edge of one of its tiles goes on in
// the tile beside it, also where a slope meets its mirror image. A slope's ridge starts and stops
// where the slope does, so along top and bottom edges only the middle, away from it, is compared.
TEST(ArtPictures, TheRoughGroundsStrokesCarryOnAcrossEveryEdgeInTheRooms) {
    std::vector<Pair> pairs = RoomPairs();
    pairs.push_back({33, 34, true, "a slope beside its mirror image"});
    std::set<std::tuple<int, int, bool>> seen;
    for (const Pair& p : pairs) {
        if (!IsRough(p.first) || !IsRough(p.second)) continue;
        if (!seen.insert({p.first, p.second, p.across}).second) continue;
        const QImage first = Tile(p.first), second = Tile(p.second);
        const int from = p.across ? 0 : 8, to = p.across ? kSize : kSize - 8;
        for (int i = from; i < to; ++i) {
            if (Olive(FirstEdge(first, p.across, i)) != Olive(SecondEdge(second, p.across, i))) {
                ADD_FAILURE() << p.first << (p.across ? " | " : " over ") << p.second << " at " << i
                              << ": a stroke stops at the edge (" << p.where << ")";
                break;
            }
        }
    }
}

// Stone in full light: grey and bright.
bool LitStone(QRgb c) {
    const int high = std::max({qRed(c), qGreen(c), qBlue(c)});
    const int low = std::min({qRed(c), qGreen(c), qBlue(c)});
    return high - low < 20 && high > 170;
}

// Two bricks that touch side by side need mortar between them: two lit edges that meet run
// together into one bright stripe through the wall.
TEST(ArtPictures, NoLitBrickEdgeTouchesAnotherWithoutMortarInTheRooms) {
    std::set<std::pair<int, int>> seen;
    for (const Pair& p : RoomPairs()) {
        if (!p.across || !seen.insert({p.first, p.second}).second) continue;
        const QImage first = Tile(p.first), second = Tile(p.second);
        for (int y = 0; y + 1 < kSize; ++y) {
            const bool stripe = LitStone(At(first, kSize - 1, y)) &&
                                LitStone(At(first, kSize - 1, y + 1)) &&
                                LitStone(At(second, 0, y)) && LitStone(At(second, 0, y + 1));
            if (stripe) {
                ADD_FAILURE() << p.first << " | " << p.second << " at row " << y
                              << ": a bright stripe (" << p.where << ")";
                break;
            }
        }
    }
}

// The face of a brick: grey stone brighter than the mortar.
int BrickFace(QRgb c) {
    const int high = std::max({qRed(c), qGreen(c), qBlue(c)});
    const int low = std::min({qRed(c), qGreen(c), qBlue(c)});
    return high - low < 20 && high > 80 ? qGray(c) : -1;
}

// The bricks under rough ground are lit from above, so that 36, drawn as 35 mirrored, is lit as
// the rest: down every column of a brick the top pixel is its lightest and the bottom its
// darkest, and along every row both ends of a brick have one shade.
// The first place where the bricks of `image` are not lit from above, or "".
std::string BrickUnlitFromAbove(const QImage& image) {
    auto at = [](int x, int y) { return std::to_string(x) + "," + std::to_string(y); };
    for (int x = 0; x < kSize; ++x) {
        for (int y = 0; y < kSize; ++y) {
            if (BrickFace(At(image, x, y)) < 0) continue;
            const int top = y;
            while (y + 1 < kSize && BrickFace(At(image, x, y + 1)) >= 0)
                ++y;
            for (int k = top; k <= y; ++k) {
                const int face = BrickFace(At(image, x, k));
                if (face > BrickFace(At(image, x, top)))
                    return "lighter below the top at " + at(x, k);
                if (face < BrickFace(At(image, x, y)))
                    return "darker above the foot at " + at(x, k);
            }
        }
    }
    for (int y = 0; y < kSize; ++y) {
        for (int x = 0; x < kSize; ++x) {
            if (BrickFace(At(image, x, y)) < 0) continue;
            const int left = x;
            while (x + 1 < kSize && BrickFace(At(image, x + 1, y)) >= 0)
                ++x;
            if (BrickFace(At(image, left, y)) != BrickFace(At(image, x, y)))
                return "its two ends differ at " + at(left, y) + " and " + at(x, y);
        }
    }
    return "";
}

// The bricks under rough ground are lit from above, so that 36, drawn as 35 mirrored, is lit as
// the rest: down every column of a brick the top pixel is its lightest and the bottom its
// darkest, and along every row both ends of a brick have one shade.
TEST(ArtPictures, TheBricksUnderRoughGroundAreLitFromAbove) {
    for (int tile : {35, 36, 46})
        EXPECT_EQ(BrickUnlitFromAbove(Tile(tile)), "") << "tile " << tile;
}

// Where an earth bank meets grass its earth ends in the dark edge a path has, not in a cut.
TEST(ArtPictures, EarthBanksMeetGrassWithADarkEdgeInTheRooms) {
    const QRgb kEdge = 0x684220;  // the dark edge of the paths and banks
    auto earthy = [](QRgb c) { return qRed(c) > qGreen(c) + 20 && qGreen(c) > qBlue(c) + 10; };
    for (const Pair& p : RoomPairs()) {
        const bool firstBank = p.first >= 10 && p.first <= 17 && p.second == 2;
        const bool secondBank = p.second >= 10 && p.second <= 17 && p.first == 2;
        if (!firstBank && !secondBank) continue;
        const QImage bank = Tile(firstBank ? p.first : p.second);
        for (int i = 0; i < kSize; ++i) {
            const QRgb c = firstBank ? FirstEdge(bank, p.across, i) : SecondEdge(bank, p.across, i);
            if (earthy(c) && c != kEdge) {
                ADD_FAILURE() << "the bank's earth is cut off at " << i << " (" << p.where << ")";
                break;
            }
        }
    }
}

// The bridge's planks are as wide as the path that leads onto them.
TEST(ArtPictures, TheBridgesDeckIsAsWideAsThePath) {
    const QImage bridge = Tile(31), path = Tile(4);
    auto wooden = [](QRgb c) { return qRed(c) > qGreen(c) + 20 && qGreen(c) > qBlue(c) + 10; };
    for (int y = 4; y < kSize - 4; ++y) {
        for (int x = 0; x < kSize; ++x) {
            ASSERT_EQ(wooden(At(bridge, x, y)), At(path, x, y) != kGrass)
                << "row " << y << ", column " << x;
        }
    }
}

}  // namespace
