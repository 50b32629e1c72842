// quillmoor-map export and import: a room carried to Tiled and back comes home byte for byte; maps
// saved by Tiled itself in each of its layer encodings come in; a map the game cannot use is
// refused with nothing written; and Tiled's own renderer draws the exported map as the tool does.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <zlib.h>

#include <QByteArray>
#include <QImage>
#include <QRegularExpression>
#include <QString>
#include <filesystem>

#include "map_tool_run.h"

namespace quillmoor::maptest {
namespace {

// Tiled is a Qt program with settings of its own: it runs offscreen, with its settings and
// runtime files kept in the test's scratch folder.
ToolRun RunTiled(const ScratchDir& dir, const std::string& program,
                 const std::vector<std::string>& args) {
    std::vector<std::string> all = {"QT_QPA_PLATFORM=offscreen",
                                    "XDG_RUNTIME_DIR=" + dir.path().string(),
                                    "XDG_CONFIG_HOME=" + dir.path().string(), program};
    all.insert(all.end(), args.begin(), args.end());
    return RunProgram("env", all);
}

std::string Export(const ScratchDir& dir, const std::string& room, const std::string& name) {
    const std::string map = (dir.path() / name).string();
    const ToolRun run = RunMapTool({"export", room, map});
    EXPECT_EQ(run.status, 0) << run.output;
    return map;
}

// The room that every code from 0 to 56 stands in, in the shipped format.
std::string EveryCodeRoom() {
    std::vector<std::string> lines;
    for (int row = 0; row < 15; ++row) {
        std::string line;
        for (int column = 0; column < 20; ++column)
            line += (column ? "." : "") + std::to_string((row * 20 + column) % 57);
        lines.push_back(line);
    }
    return JoinLines(lines);
}

TEST(MapTiled, ExportThenImportGivesBackTheSameBytes) {
    ScratchDir dir;
    const std::vector<std::pair<std::string, std::string>> rooms = {
        {"Room1.dat", ReadFile(SourceFile("assets/Room1.dat"))},
        {"Room2.dat", ReadFile(SourceFile("assets/Room2.dat"))},
        {"every-code.dat", EveryCodeRoom()},
        {"doors.dat",
         JoinLines(std::vector<std::string>(15, "0.0.0.0.0.0.0.0.0.0.0.0.0.0.0.0.0.0.0.0"))},
    };
    for (const auto& [name, text] : rooms) {
        SCOPED_TRACE(name);
        const std::string room = dir.Write(name, text);
        const std::string map = Export(dir, room, name + ".tmx");
        const std::string back = (dir.path() / (name + ".back")).string();
        const ToolRun run = RunMapTool({"import", map, back});
        ASSERT_EQ(run.status, 0) << run.output;
        EXPECT_EQ(ReadFile(back), text);
        const ToolRun check = RunMapTool({"check", back});
        EXPECT_EQ(check.status, 0) << check.output;
    }
    EXPECT_TRUE(std::filesystem::is_regular_file(dir.path() / "quillmoor.tsx"));
}

TEST(MapTiled, TheTilesetCarriesEachTileKind) {
    ScratchDir dir;
    Export(dir, SourceFile("assets/Room1.dat"), "room.tmx");
    const std::string tileset = ReadFile((dir.path() / "quillmoor.tsx").string());
    // The door, a walkable path, a figure, a key frame and a blocking wall, with their pictures.
    for (const char* tile : {"id=\"0\"", "id=\"3\"", "id=\"27\"", "id=\"41\"", "id=\"1\""})
        EXPECT_NE(tileset.find(tile), std::string::npos) << tile;
    const QString text = QString::fromStdString(tileset);
    const auto kind = [&text](int id) {
        const QRegularExpression re(
            QStringLiteral(
                "<tile id=\"%1\">\\s*<properties>\\s*<property name=\"kind\" "
                "value=\"(\\w+)\"/>\\s*</properties>\\s*<image [^>]*source=\"[^\"]*%2.bmp\"")
                .arg(id)
                .arg(id, 2, 10, QLatin1Char('0')));
        return re.match(text).captured(1).toStdString();
    };
    EXPECT_EQ(kind(0), "door");
    EXPECT_EQ(kind(3), "walkable");
    EXPECT_EQ(kind(31), "walkable");
    EXPECT_EQ(kind(27), "figure");
    EXPECT_EQ(kind(43), "key");
    EXPECT_EQ(kind(1), "blocks");
    EXPECT_EQ(kind(56), "blocks");
}

std::vector<uint32_t> CsvIds(const std::string& map) {
    const QRegularExpression re(QStringLiteral("<data encoding=\"csv\">([^<]*)</data>"));
    std::vector<uint32_t> ids;
    for (const QString& cell : re.match(QString::fromStdString(map)).captured(1).split(','))
        ids.push_back(cell.trimmed().toUInt());
    return ids;
}

QByteArray Deflated(const QByteArray& raw, int windowBits) {
    z_stream stream{};
    deflateInit2(&stream, Z_BEST_COMPRESSION, Z_DEFLATED, windowBits, 8, Z_DEFAULT_STRATEGY);
    QByteArray out(static_cast<qsizetype>(deflateBound(&stream, static_cast<uLong>(raw.size()))),
                   '\0');
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(raw.constData()));
    stream.avail_in = static_cast<uInt>(raw.size());
    stream.next_out = reinterpret_cast<Bytef*>(out.data());
    stream.avail_out = static_cast<uInt>(out.size());
    deflate(&stream, Z_FINISH);
    out.truncate(static_cast<qsizetype>(stream.total_out));
    deflateEnd(&stream);
    return out;
}

// The exported map with its layer data in another of Tiled's encodings.
std::string Reencoded(const std::string& map, const std::string& compression) {
    QByteArray raw;
    for (uint32_t id : CsvIds(map)) {
        for (int shift = 0; shift < 32; shift += 8)
            raw.append(static_cast<char>((id >> shift) & 0xff));
    }
    std::string attributes = "encoding=\"base64\"";
    if (compression == "zlib") raw = Deflated(raw, 15);
    if (compression == "gzip") raw = Deflated(raw, 15 + 16);
    if (!compression.empty()) attributes += " compression=\"" + compression + "\"";
    const QRegularExpression re(QStringLiteral("<data encoding=\"csv\">[^<]*</data>"));
    return QString::fromStdString(map)
        .replace(re,
                 QStringLiteral("<data %1>\n   %2\n  </data>")
                     .arg(QString::fromStdString(attributes), QString::fromLatin1(raw.toBase64())))
        .toStdString();
}

TEST(MapTiled, ImportsMapsSavedByTiledInEachLayerEncoding) {
    ScratchDir dir;
    const std::string room = SourceFile("assets/Room2.dat");
    const std::string exported = ReadFile(Export(dir, room, "room.tmx"));
    struct Case {
        std::string name, compression, wanted;
        bool base64, embed;
    };
    const std::vector<Case> cases = {
        {"csv", "", "encoding=\"csv\"", false, false},
        {"base64", "", "encoding=\"base64\">", true, false},
        {"zlib", "zlib", "compression=\"zlib\"", true, false},
        {"gzip", "gzip", "compression=\"gzip\"", true, false},
        {"embedded tileset", "", "encoding=\"csv\"", false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string in =
            dir.Write("in.tmx", c.base64 ? Reencoded(exported, c.compression) : exported);
        const std::string saved = (dir.path() / "saved.tmx").string();
        std::vector<std::string> args = {"--export-map", "tmx", in, saved};
        if (c.embed) args.insert(args.begin(), "--embed-tilesets");
        const ToolRun tiled = RunTiled(dir, "tiled", args);
        ASSERT_EQ(tiled.status, 0) << tiled.output;
        const std::string written = ReadFile(saved);
        ASSERT_NE(written.find("tiledversion"), std::string::npos) << "not saved by Tiled";
        EXPECT_NE(written.find(c.wanted), std::string::npos) << written;
        EXPECT_EQ(written.find("source=\"quillmoor.tsx\"") == std::string::npos, c.embed);
        const std::string back = (dir.path() / "back.dat").string();
        const ToolRun run = RunMapTool({"import", saved, back});
        ASSERT_EQ(run.status, 0) << run.output;
        EXPECT_EQ(ReadFile(back), ReadFile(room));
    }
}

std::string Replaced(std::string text, const std::string& from, const std::string& to) {
    const size_t at = text.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    if (at != std::string::npos) text.replace(at, from.size(), to);
    return text;
}

TEST(MapTiled, RefusesMapsTheGameCannotUseAndWritesNothing) {
    ScratchDir dir;
    const std::string grass = dir.Write("grass.dat", JoinLines(GrassRoomLines()));
    const std::string good = ReadFile(Export(dir, grass, "grass.tmx"));
    const std::string layer =
        good.substr(good.find(" <layer"), good.find("</layer>") + 9 - good.find(" <layer"));
    struct Case {
        std::string name, map, says;
    };
    const std::vector<Case> cases = {
        {"wrong size",
         Replaced(good, "width=\"20\" height=\"15\" tilewidth",
                  "width=\"21\" height=\"15\" tilewidth"),
         "is 21 x 15 squares"},
        {"second layer", Replaced(good, "</layer>\n", "</layer>\n" + layer),
         "more than one tile layer"},
        {"empty square", Replaced(good, "\"csv\">\n3,", "\"csv\">\n0,"), "square (1, 1) is empty"},
        {"foreign tileset", Replaced(good, "quillmoor.tsx", "forest.tsx"), "forest.tsx"},
        {"second tileset",
         Replaced(good, "<layer", "<tileset firstgid=\"58\" source=\"forest.tsx\"/>\n <layer"),
         "more than one tileset"},
        {"flipped tile", Replaced(good, "3,3,3,3\n", "3,3,3,2147483651\n"),
         "square (20, 15) is flipped"},
        {"tile past the tileset", Replaced(good, "\"csv\">\n3,3,", "\"csv\">\n3,58,"),
         "square (2, 1) holds tile 58"},
        {"too few squares", Replaced(good, "\"csv\">\n3,", "\"csv\">\n"), "of 299 squares"},
        {"not a number", Replaced(good, "\"csv\">\n3,", "\"csv\">\nthree,"), "\"three\""},
        {"zstd", Replaced(good, "encoding=\"csv\"", "encoding=\"base64\" compression=\"zstd\""),
         "zstd"},
        {"broken zlib",
         Replaced(Reencoded(good, "zlib"), "compression=\"zlib\">\n   eN",
                  "compression=\"zlib\">\n   AA"),
         "does not unpack"},
        {"cut short", good.substr(0, good.size() / 2), "not a readable Tiled map"},
        {"not a map", "<tileset name=\"quillmoor\"/>", "not a Tiled map"},
        {"isometric", Replaced(good, "\"orthogonal\"", "\"isometric\""), "is an isometric map"},
        {"width past the integers",
         Replaced(good, "width=\"20\" height=\"15\" tilewidth",
                  "width=\"2147483648\" height=\"15\" tilewidth"),
         "is 2147483648 x 15 squares"},
        {"chunks in a fixed map",
         Replaced(Replaced(good, "\"csv\">\n",
                           "\"csv\">\n<chunk x=\"0\" y=\"0\" width=\"20\" "
                           "height=\"15\">\n"),
                  "</data>", "</chunk></data>"),
         "holds its layer in chunks, as only an infinite map does"},
        // What a map says is quoted with its line breaks and control characters spelled out (the
        // check below every case), so a downloaded map can neither break a message in two nor
        // send the terminal commands.
        {"a line break in a quoted word", Replaced(good, "\"orthogonal\"", "\"iso&#10;metric\""),
         "is an iso\\nmetric map"},
        {"a long compression name with a line break",
         Replaced(good, "encoding=\"csv\"",
                  "encoding=\"base64\" compression=\"z&#10;" + std::string(500, 'q') + "\""),
         "compressed with z\\nqqq"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string map = dir.Write("bad.tmx", c.map);
        const std::string out = dir.Write("out.dat", "keep");
        const ToolRun run = RunMapTool({"import", map, out});
        EXPECT_EQ(run.status, 1);
        EXPECT_NE(run.output.find(map), std::string::npos) << run.output;
        EXPECT_NE(run.output.find(c.says), std::string::npos) << run.output;
        for (const char ch : run.output)
            EXPECT_TRUE(ch == '\n' || static_cast<unsigned char>(ch) >= 0x20) << run.output;
        EXPECT_LT(run.output.size(), map.size() + 300) << "quotes too much: " << run.output;
        EXPECT_EQ(ReadFile(out), "keep");
    }
    // Files that are no map at all: missing, a folder, a pipe nobody writes to (which must not
    // block), a device.
    const std::string fifo = (dir.path() / "pipe.tmx").string();
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    for (const std::string& file : {(dir.path() / "none.tmx").string(), dir.path().string(), fifo,
                                    std::string("/dev/zero")}) {
        SCOPED_TRACE(file);
        const ToolRun run = RunProgram(
            "timeout", {"10", QUILLMOOR_MAP_TOOL, "import", file, (dir.path() / "x.dat").string()});
        EXPECT_EQ(run.status, 1) << run.output;
        EXPECT_NE(run.output.find(file), std::string::npos) << run.output;
        EXPECT_FALSE(std::filesystem::exists(dir.path() / "x.dat"));
    }
}

TEST(MapTiled, SaysAJsonMapMustBeSavedAsTmx) {
    ScratchDir dir;
    const std::string json = "{ \"type\": \"map\", \"orientation\": \"orthogonal\" }";
    for (const auto& [name, text] : std::vector<std::pair<std::string, std::string>>{
             {"room.tmj", json}, {"room.tmx", "\xEF\xBB\xBF\n " + json}, {"room.tmj", ""}}) {
        SCOPED_TRACE(name + ": " + text);
        const std::string map = dir.Write(name, text);
        const ToolRun run = RunMapTool({"import", map, (dir.path() / "out.dat").string()});
        EXPECT_EQ(run.status, 1);
        EXPECT_NE(run.output.find(map + ": is a JSON map"), std::string::npos) << run.output;
        EXPECT_NE(run.output.find("File > Save As"), std::string::npos) << run.output;
        EXPECT_NE(run.output.find("\"Tiled map files (*.tmx *.xml)\""), std::string::npos);
    }
}

// A map file of `size` bytes: the exported map with `filler` repeated at `at`, or past the map's
// beginning nothing written at all (a sparse file of that size) when `filler` is empty.
std::string GrownMap(const ScratchDir& dir, const std::string& good, const std::string& at,
                     const std::string& filler, size_t size, const std::string& name) {
    const std::string file = (dir.path() / name).string();
    EXPECT_NE(good.find(at), std::string::npos) << at;
    if (filler.empty()) {
        dir.Write(name, good.substr(0, good.find(at)));
        std::filesystem::resize_file(file, size);
        return file;
    }
    const size_t split = good.find(at) + at.size();
    std::string text = good.substr(0, split);
    while (text.size() + filler.size() + good.size() - split <= size)
        text += filler;
    return dir.Write(name, text + good.substr(split));
}

#if defined(__SANITIZE_ADDRESS__)
constexpr bool kSanitized = true;
#elif defined(__has_feature)
constexpr bool kSanitized = __has_feature(address_sanitizer);
#else
constexpr bool kSanitized = false;
#endif

TEST(MapTiled, RefusesAMapTooLargeForARoomAndStaysSmallOnAnyMap) {
    ScratchDir dir;
    const std::string good =
        ReadFile(Export(dir, dir.Write("grass.dat", JoinLines(GrassRoomLines())), "grass.tmx"));
    constexpr size_t kMiB = 1024 * 1024;
    struct Case {
        std::string name, at, filler;
        size_t size;
        int status;
        std::string says;
    };
    const std::string tooLarge = "is larger than 1 MiB";
    const std::vector<Case> cases = {
        {"1 GiB", "<layer", "", 1024 * kMiB, 1, tooLarge},
        {"48 MiB of white space in the layer", "\"csv\">", " ", 48 * kMiB, 1, tooLarge},
        {"a byte too many", "</layer>", " ", kMiB + 1, 1, tooLarge},
        {"1 MiB of white space between elements", "</layer>", "\n ", kMiB, 0, "imported"},
        {"1 MiB of white space in the layer", "\"csv\">", "\n ", kMiB, 0, "imported"},
        {"1 MiB of squares", "\"csv\">", "3,", kMiB, 1, "squares; a room has 300"},
        {"groups nested deep", "<layer", "<group>", kMiB, 1, "nested more than 64 deep"},
        {"an element of 100,000 attributes", "<layer", " a=\"\"", kMiB, 1,
         "more than 256 attributes"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string map = GrownMap(dir, good, c.at, c.filler, c.size, "big.tmx");
        const ToolRun run = RunMapTool({"import", map, (dir.path() / "out.dat").string()});
        EXPECT_EQ(run.status, c.status) << run.output;
        EXPECT_NE(run.output.find(c.says), std::string::npos) << run.output;
        // The sanitizers' own memory would dwarf the tool's.
        EXPECT_TRUE(kSanitized || run.peakMemoryKiB < 64 * 1024) << run.peakMemoryKiB << " KiB";
        std::filesystem::remove(map);
    }
}

TEST(MapTiled, ExportRefusesARoomWhoseSquaresHaveNoPicture) {
    ScratchDir dir;
    std::vector<std::string> lines = GrassRoomLines();
    lines[3] = "2.2.2.2.2.2.57" + lines[3].substr(13);
    const std::string room = dir.Write("bad.dat", JoinLines(lines));
    const ToolRun run = RunMapTool({"export", room, (dir.path() / "bad.tmx").string()});
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.output.find("line 4, field 7 holds 57"), std::string::npos) << run.output;
    EXPECT_FALSE(std::filesystem::exists(dir.path() / "bad.tmx"));
    EXPECT_FALSE(std::filesystem::exists(dir.path() / "quillmoor.tsx"));
    EXPECT_EQ(RunMapTool({"export", room}).status, 2);
}

TEST(MapTiled, TiledsRendererDrawsTheExportedMapAsTheRoomToolDoes) {
    ScratchDir dir;
    for (const char* name : {"Room1.dat", "Room2.dat"}) {
        SCOPED_TRACE(name);
        const std::string room = SourceFile(std::string("assets/") + name);
        const std::string map = Export(dir, room, std::string(name) + ".tmx");
        const std::string tiled = (dir.path() / "tiled.png").string();
        const std::string ours = (dir.path() / "ours.png").string();
        const ToolRun raster = RunTiled(dir, "tmxrasterizer", {map, tiled});
        ASSERT_EQ(raster.status, 0) << raster.output;
        ASSERT_EQ(RunMapTool({"render", room, ours}).status, 0);
        const QImage a =
            QImage(QString::fromStdString(tiled)).convertToFormat(QImage::Format_RGB32);
        const QImage b = QImage(QString::fromStdString(ours)).convertToFormat(QImage::Format_RGB32);
        ASSERT_EQ(a.size(), QSize(640, 480));
        EXPECT_TRUE(a == b);
    }
}

}  // namespace
}  // namespace quillmoor::maptest
