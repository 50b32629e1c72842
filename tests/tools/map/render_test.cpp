// quillmoor-map render: the PNG is the room's tile pictures laid edge to edge, pixel for pixel.
#include <gtest/gtest.h>

#include <QDir>
#include <QImage>
#include <fstream>
#include <sstream>

#include "map_tool_run.h"

namespace quillmoor::maptest {
namespace {

constexpr int kTile = 32;

QImage TilePicture(const QString& dir, int code) {
    return QImage(QDir(dir).filePath(QStringLiteral("%1.bmp").arg(code, 2, 10, QLatin1Char('0'))))
        .convertToFormat(QImage::Format_RGB32);
}

// Where the drawing differs from the pictures, as "square (column, row), pixel (x, y)"; else empty.
std::string FirstDifference(const QImage& drawn, const std::vector<std::vector<int>>& codes,
                            const QString& tilesDir) {
    for (size_t row = 0; row < codes.size(); ++row) {
        for (size_t column = 0; column < codes[row].size(); ++column) {
            const QImage pic = TilePicture(tilesDir, codes[row][column]);
            if (pic.size() != QSize(kTile, kTile))
                return "no picture " + std::to_string(codes[row][column]);
            for (int y = 0; y < kTile; ++y) {
                for (int x = 0; x < kTile; ++x) {
                    const int px = static_cast<int>(column) * kTile + x;
                    const int py = static_cast<int>(row) * kTile + y;
                    if (drawn.pixel(px, py) != pic.pixel(x, y)) {
                        return "square (" + std::to_string(column + 1) + ", " +
                               std::to_string(row + 1) + "), pixel (" + std::to_string(x) + ", " +
                               std::to_string(y) + ")";
                    }
                }
            }
        }
    }
    return {};
}

std::string RoomText(const std::vector<std::vector<int>>& codes) {
    std::vector<std::string> lines;
    for (const auto& row : codes) {
        std::string line;
        for (size_t j = 0; j < row.size(); ++j)
            line += (j ? "." : "") + std::to_string(row[j]);
        lines.push_back(line);
    }
    return JoinLines(lines);
}

TEST(MapRender, DrawsEveryPictureOfTheGameWhereItsCodeStands) {
    // Every code 0..56 once or more, in an order that shows a mix-up of rows, columns or codes.
    std::vector<std::vector<int>> codes(15, std::vector<int>(20));
    for (int row = 0; row < 15; ++row) {
        for (int column = 0; column < 20; ++column)
            codes[row][column] = (row * 23 + column * 7) % 57;
    }
    ScratchDir dir;
    const std::string room = dir.Write("room.dat", RoomText(codes));
    const std::string png = (dir.path() / "room.png").string();
    const ToolRun run = RunMapTool({"render", room, png});
    ASSERT_EQ(run.status, 0) << run.output;
    const QImage drawn(QString::fromStdString(png));
    ASSERT_EQ(drawn.size(), QSize(640, 480));
    EXPECT_EQ(FirstDifference(drawn.convertToFormat(QImage::Format_RGB32), codes,
                              QString::fromStdString(SourceFile("assets/tiles"))),
              "");
}

TEST(MapRender, TakesThePicturesFromTheTilesFolder) {
    ScratchDir dir;
    // A stand-in grass picture with a gradient, so that a shifted or flipped copy shows.
    QImage grass(kTile, kTile, QImage::Format_RGB888);
    for (int y = 0; y < kTile; ++y) {
        for (int x = 0; x < kTile; ++x)
            grass.setPixel(x, y, qRgb(x * 8, y * 8, 100));
    }
    ASSERT_TRUE(grass.save(QString::fromStdString((dir.path() / "02.bmp").string()), "BMP"));
    const QString tiles = QString::fromStdString(dir.path().string());
    const std::string png = (dir.path() / "grass.png").string();

    const ToolRun run = RunMapTool({"render", dir.Write("grass.dat", JoinLines(GrassRoomLines())),
                                    png, "--tiles", dir.path().string()});
    ASSERT_EQ(run.status, 0) << run.output;
    const std::vector<std::vector<int>> codes(15, std::vector<int>(20, 2));
    EXPECT_EQ(
        FirstDifference(QImage(QString::fromStdString(png)).convertToFormat(QImage::Format_RGB32),
                        codes, tiles),
        "");

    // A code whose picture the folder lacks.
    std::vector<std::string> lines = GrassRoomLines();
    lines[0][0] = '3';
    const ToolRun missing = RunMapTool(
        {"render", dir.Write("path.dat", JoinLines(lines)), png, "--tiles", dir.path().string()});
    EXPECT_EQ(missing.status, 1);
    EXPECT_NE(missing.output.find("03.bmp"), std::string::npos) << missing.output;
}

TEST(MapRender, RefusesRoomsItCannotDraw) {
    ScratchDir dir;
    std::vector<std::string> unknown = GrassRoomLines();
    unknown[11] = "57" + unknown[11].substr(1);
    std::vector<std::string> shortFile = GrassRoomLines();
    shortFile.resize(3);
    const std::string png = (dir.path() / "out.png").string();
    struct Case {
        std::string room;
        const char* expected;
    };
    for (const Case& c : {Case{JoinLines(unknown), "line 12, field 1: code 57 has no picture"},
                          Case{JoinLines(shortFile), "has only 3 lines"}}) {
        const ToolRun run = RunMapTool({"render", dir.Write("room.dat", c.room), png});
        EXPECT_EQ(run.status, 1);
        EXPECT_NE(run.output.find(c.expected), std::string::npos) << run.output;
    }
    EXPECT_FALSE(std::filesystem::exists(png));
}

// The lines of a shipped room with tile `code` put on the squares `squares` (column, row).
std::string ShippedRoom(const std::string& name,
                        const std::vector<std::pair<int, int>>& squares = {}, int code = 0) {
    std::ifstream in(SourceFile("assets/" + name));
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        lines.push_back(line);
    }
    for (const auto& [column, row] : squares) {
        std::vector<std::string> fields;
        std::stringstream split(lines.at(static_cast<size_t>(row - 1)));
        for (std::string field; std::getline(split, field, '.');)
            fields.push_back(field);
        fields.at(static_cast<size_t>(column - 1)) = std::to_string(code);
        std::string joined;
        for (size_t k = 0; k < fields.size(); ++k)
            joined += (k ? "." : "") + fields[k];
        lines[static_cast<size_t>(row - 1)] = joined;
    }
    return JoinLines(lines);
}

// Where water meets grass across the edge between two squares of a drawn room, as "square
// (column, row) | or over its neighbour"; else empty. Water reaches land only through the foam
// of a bank picture, so any such spot is a notch or a hard edge that the player sees.
std::string WaterBesideGrass(const QImage& drawn) {
    // Clearly blue or clearly green: the greys of stone and the browns of earth are neither.
    auto watery = [](QRgb c) { return qBlue(c) > qRed(c) + 40 && qBlue(c) > qGreen(c) + 40; };
    auto grassy = [](QRgb c) { return qGreen(c) > qRed(c) + 40 && qGreen(c) > qBlue(c) + 40; };
    auto clash = [&](QRgb p, QRgb q) {
        return (watery(p) && grassy(q)) || (grassy(p) && watery(q));
    };
    for (int row = 0; row < 15; ++row) {
        for (int column = 0; column < 20; ++column) {
            const std::string square =
                "square (" + std::to_string(column + 1) + ", " + std::to_string(row + 1) + ")";
            for (int i = 0; i < kTile; ++i) {
                const int x = column * kTile + kTile - 1, y = row * kTile + kTile - 1;
                if (column < 19 &&
                    clash(drawn.pixel(x, row * kTile + i), drawn.pixel(x + 1, row * kTile + i))) {
                    return square + " | its right neighbour";
                }
                if (row < 14 && clash(drawn.pixel(column * kTile + i, y),
                                      drawn.pixel(column * kTile + i, y + 1))) {
                    return square + " over the square below";
                }
            }
        }
    }
    return {};
}

TEST(MapRender, InTheShippedRoomsWaterMeetsLandOnlyThroughItsBanks) {
    struct Case {
        const char* what;
        std::string room;
    };
    const std::vector<std::pair<int, int>> serpentBridge = {{2, 4}, {2, 5}, {2, 6}, {2, 7}, {2, 8}};
    const Case cases[] = {
        {"Room1.dat", ShippedRoom("Room1.dat")},
        {"Room1.dat with the bridge operator's bridge", ShippedRoom("Room1.dat", {{2, 7}}, 31)},
        {"Room2.dat", ShippedRoom("Room2.dat")},
        {"Room2.dat with the bridge to the princess", ShippedRoom("Room2.dat", serpentBridge, 31)},
    };
    ScratchDir dir;
    for (const Case& c : cases) {
        const std::string png = (dir.path() / "room.png").string();
        const ToolRun run = RunMapTool(
            {"render", dir.Write("room.dat", c.room), png, "--tiles", SourceFile("assets/tiles")});
        ASSERT_EQ(run.status, 0) << run.output;
        const QImage drawn =
            QImage(QString::fromStdString(png)).convertToFormat(QImage::Format_RGB32);
        EXPECT_EQ(WaterBesideGrass(drawn), "") << c.what;
    }
}

}  // namespace
}  // namespace quillmoor::maptest
