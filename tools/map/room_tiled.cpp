// The room tool's Tiled maps. A map's global tile id is the tile code + 1 (id 0 is Tiled's empty
// square); the tileset is an image collection of the 57 tile pictures, each tile carrying its
// kind from the game's tile table, so a room maker sees in Tiled what the knight can walk on.
#include "room_tiled.h"

#include <zlib.h>

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QXmlStreamReader>
#include <QXmlStreamWriter>
#include <cstdint>
#include <vector>

#include "files.h"
#include "tiles.h"

namespace quillmoor::map {

namespace {

constexpr int kSquares = kMapColumns * kMapRows;
// Tiled keeps a tile's flips and turns in the top bits of its global id.
constexpr uint32_t kFlipBits = 0xF0000000u;
// Past this many, the list of bad squares stops: the map is wrong either way.
constexpr int kMostSquareProblems = 10;

QString PathOf(const std::string& file) {
    return QFile::decodeName(QByteArray::fromStdString(file));
}

QString TileFileName(int code) {
    return QStringLiteral("%1.bmp").arg(code, 2, 10, QLatin1Char('0'));
}

const char* KindName(TileKind kind) {
    switch (kind) {
        case TileKind::Walkable:
            return "walkable";
        case TileKind::Key:
            return "key";
        case TileKind::Door:
            return "door";
        case TileKind::Figure:
            return "figure";
        case TileKind::Blocking:
            break;
    }
    return "blocks";
}

std::string Square(int index) {
    return "square (" + std::to_string(index % kMapColumns + 1) + ", " +
           std::to_string(index / kMapColumns + 1) + ")";
}

// Writes through a temporary file, so a failed write leaves no half a file behind.
std::optional<std::string> WriteWhole(const QString& file, const QByteArray& bytes) {
    QSaveFile out(file);
    if (!out.open(QIODevice::WriteOnly) || out.write(bytes) != bytes.size() || !out.commit())
        return "cannot write " + file.toStdString() + ": " + out.errorString().toStdString();
    return std::nullopt;
}

// Both files are written the way Tiled writes its own: indented by one space.
void BeginDocument(QXmlStreamWriter& xml) {
    xml.setAutoFormatting(true);
    xml.setAutoFormattingIndent(1);
    xml.writeStartDocument();
}

QByteArray TilesetXml(const QDir& besideMap, const QDir& tilesDir) {
    QByteArray bytes;
    QXmlStreamWriter xml(&bytes);
    BeginDocument(xml);
    xml.writeStartElement("tileset");
    xml.writeAttribute("version", "1.8");
    xml.writeAttribute("name", "quillmoor");
    xml.writeAttribute("tilewidth", "32");
    xml.writeAttribute("tileheight", "32");
    xml.writeAttribute("tilecount", QString::number(kTileCount));
    xml.writeAttribute("columns", "0");
    xml.writeEmptyElement("grid");
    xml.writeAttribute("orientation", "orthogonal");
    xml.writeAttribute("width", "1");
    xml.writeAttribute("height", "1");
    for (int code = kFirstTileCode; code <= kLastTileCode; ++code) {
        xml.writeStartElement("tile");
        xml.writeAttribute("id", QString::number(code));
        xml.writeStartElement("properties");
        xml.writeEmptyElement("property");
        xml.writeAttribute("name", "kind");
        xml.writeAttribute("value", KindName(KindOf(static_cast<int16_t>(code))));
        xml.writeEndElement();
        xml.writeEmptyElement("image");
        xml.writeAttribute("width", "32");
        xml.writeAttribute("height", "32");
        xml.writeAttribute(
            "source", besideMap.relativeFilePath(tilesDir.absoluteFilePath(TileFileName(code))));
        xml.writeEndElement();
    }
    xml.writeEndElement();
    xml.writeEndDocument();
    return bytes;
}

QByteArray MapXml(const WorldGrid& World) {
    QString csv = QStringLiteral("\n");
    for (int row = 1; row <= kMapRows; ++row) {
        for (int column = 1; column <= kMapColumns; ++column) {
            csv += QString::number(World[column][row] + 1);
            if (column < kMapColumns || row < kMapRows) csv += QLatin1Char(',');
        }
        csv += QLatin1Char('\n');
    }
    QByteArray bytes;
    QXmlStreamWriter xml(&bytes);
    BeginDocument(xml);
    xml.writeStartElement("map");
    xml.writeAttribute("version", "1.8");
    xml.writeAttribute("orientation", "orthogonal");
    xml.writeAttribute("renderorder", "right-down");
    xml.writeAttribute("width", QString::number(kMapColumns));
    xml.writeAttribute("height", QString::number(kMapRows));
    xml.writeAttribute("tilewidth", "32");
    xml.writeAttribute("tileheight", "32");
    xml.writeAttribute("infinite", "0");
    xml.writeAttribute("nextlayerid", "2");
    xml.writeAttribute("nextobjectid", "1");
    xml.writeEmptyElement("tileset");
    xml.writeAttribute("firstgid", "1");
    xml.writeAttribute("source", kTilesetFile);
    xml.writeStartElement("layer");
    xml.writeAttribute("id", "1");
    xml.writeAttribute("name", "Room");
    xml.writeAttribute("width", QString::number(kMapColumns));
    xml.writeAttribute("height", QString::number(kMapRows));
    xml.writeStartElement("data");
    xml.writeAttribute("encoding", "csv");
    xml.writeCharacters(csv);
    xml.writeEndElement();
    xml.writeEndElement();
    xml.writeEndElement();
    xml.writeEndDocument();
    return bytes;
}

// The squares of one tile layer, as Tiled wrote them in one of its encodings.
struct LayerData {
    std::vector<uint32_t> gids;
    std::string error;
};

LayerData FromCsv(const QString& text) {
    LayerData data;
    const QStringList cells = text.split(QLatin1Char(','));
    for (qsizetype i = 0; i < cells.size(); ++i) {
        const QString cell = cells[i].trimmed();
        if (cell.isEmpty() && i == cells.size() - 1 && i > 0) break;  // a trailing comma
        bool ok = false;
        const uint32_t gid = cell.toUInt(&ok);
        if (!ok) {
            data.error = "the layer's CSV data holds \"" + cell.left(20).toStdString() +
                         "\", which is not a tile number";
            return data;
        }
        data.gids.push_back(gid);
    }
    return data;
}

// zlib and gzip streams; `windowBits` picks which. The layer must inflate to exactly `size` bytes.
std::optional<QByteArray> Inflate(const QByteArray& packed, int windowBits, qsizetype size) {
    z_stream stream{};
    if (inflateInit2(&stream, windowBits) != Z_OK) return std::nullopt;
    QByteArray out(size + 1, '\0');
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(packed.constData()));
    stream.avail_in = static_cast<uInt>(packed.size());
    stream.next_out = reinterpret_cast<Bytef*>(out.data());
    stream.avail_out = static_cast<uInt>(out.size());
    const int status = inflate(&stream, Z_FINISH);
    const auto written = static_cast<qsizetype>(stream.total_out);
    inflateEnd(&stream);
    if (status != Z_STREAM_END || written != size) return std::nullopt;
    out.truncate(size);
    return out;
}

LayerData FromBase64(const QString& text, const QString& compression) {
    LayerData data;
    const bool zlib = compression == QLatin1String("zlib");
    if (!zlib && compression != QLatin1String("gzip") && !compression.isEmpty()) {
        data.error = "the layer is compressed with " + compression.toStdString() +
                     ", which the room tool cannot read; save it with CSV, or base64 "
                     "uncompressed, zlib or gzip";
        return data;
    }
    QByteArray ascii = text.toLatin1();
    ascii.replace(' ', "").replace('\n', "").replace('\r', "").replace('\t', "");
    const auto decoded =
        QByteArray::fromBase64Encoding(ascii, QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded) {
        data.error = "the layer's base64 data is not valid base64";
        return data;
    }
    QByteArray bytes = *decoded;
    const qsizetype size = kSquares * 4;
    if (!compression.isEmpty()) {
        const int windowBits = zlib ? 15 : 15 + 16;
        const auto inflated = Inflate(bytes, windowBits, size);
        if (!inflated) {
            data.error = "the layer's " + compression.toStdString() +
                         " data does not unpack to the 20 x 15 squares of a room";
            return data;
        }
        bytes = *inflated;
    }
    if (bytes.size() % 4 != 0) {
        data.error = "the layer's base64 data does not hold whole tile numbers";
        return data;
    }
    for (qsizetype i = 0; i + 3 < bytes.size(); i += 4) {
        const auto byte = [&](qsizetype k) {
            return static_cast<uint32_t>(static_cast<uint8_t>(bytes[i + k]));
        };
        data.gids.push_back(byte(0) | byte(1) << 8 | byte(2) << 16 | byte(3) << 24);
    }
    return data;
}

int IntAttribute(const QXmlStreamReader& xml, const char* name) {
    bool ok = false;
    const int value = xml.attributes().value(QLatin1String(name)).toInt(&ok);
    return ok ? value : -1;
}

// The map's structure: its size, its tilesets and its one tile layer.
struct MapRead {
    std::string error;
    std::vector<uint32_t> gids;
};

MapRead ReadMap(QXmlStreamReader& xml) {
    MapRead read;
    auto fail = [&read](std::string why) {
        read.error = std::move(why);
        return read;
    };
    int tileLayers = 0;
    bool sawTileset = false;
    while (xml.readNextStartElement()) {
        if (xml.name() != QLatin1String("map"))
            return fail("is not a Tiled map (no <map> element)");
        const QString orientation = xml.attributes().value("orientation").toString();
        if (orientation != QLatin1String("orthogonal"))
            return fail("is a " + orientation.toStdString() + " map; a room is an orthogonal map");
        if (xml.attributes().value("infinite") == QLatin1String("1"))
            return fail("is an infinite map; a room is a fixed map of 20 x 15 squares");
        const int width = IntAttribute(xml, "width");
        const int height = IntAttribute(xml, "height");
        if (width != kMapColumns || height != kMapRows)
            return fail("is " + std::to_string(width) + " x " + std::to_string(height) +
                        " squares; a room is 20 x 15");
        // Layers may stand in groups; every other element is skipped whole.
        int depth = 0;
        while (!xml.atEnd()) {
            const auto token = xml.readNext();
            if (token == QXmlStreamReader::EndElement) {
                if (depth-- == 0) break;
                continue;
            }
            if (token != QXmlStreamReader::StartElement) continue;
            const auto name = xml.name();
            if (name == QLatin1String("group")) {
                ++depth;
            } else if (name == QLatin1String("tileset")) {
                if (sawTileset) return fail("uses more than one tileset; use only quillmoor.tsx");
                sawTileset = true;
                const QString source = xml.attributes().value("source").toString();
                const bool ours = source.isEmpty()
                                      ? xml.attributes().value("name") == QLatin1String("quillmoor")
                                      : QFileInfo(source).fileName() == QLatin1String(kTilesetFile);
                if (!ours) {
                    const QString named =
                        source.isEmpty() ? xml.attributes().value("name").toString() : source;
                    return fail("uses the tileset \"" + named.toStdString() +
                                "\"; a room uses only the game's tileset quillmoor.tsx");
                }
                if (IntAttribute(xml, "firstgid") != 1)
                    return fail("numbers the game's tileset from " +
                                std::to_string(IntAttribute(xml, "firstgid")) + ", not from 1");
                xml.skipCurrentElement();
            } else if (name == QLatin1String("layer")) {
                if (++tileLayers > 1)
                    return fail("has more than one tile layer; a room is one layer of squares");
                if (IntAttribute(xml, "width") != kMapColumns ||
                    IntAttribute(xml, "height") != kMapRows)
                    return fail("has a tile layer that is not 20 x 15 squares");
                while (xml.readNextStartElement()) {
                    if (xml.name() != QLatin1String("data")) {
                        xml.skipCurrentElement();
                        continue;
                    }
                    const QString encoding = xml.attributes().value("encoding").toString();
                    const QString compression = xml.attributes().value("compression").toString();
                    LayerData data;
                    if (encoding == QLatin1String("csv")) {
                        data = FromCsv(
                            xml.readElementText(QXmlStreamReader::ErrorOnUnexpectedElement));
                    } else if (encoding == QLatin1String("base64")) {
                        data = FromBase64(
                            xml.readElementText(QXmlStreamReader::ErrorOnUnexpectedElement),
                            compression);
                    } else if (encoding.isEmpty()) {
                        while (xml.readNextStartElement()) {
                            if (xml.name() == QLatin1String("chunk"))
                                return fail(
                                    "is an infinite map; a room is a fixed map of 20 x 15 squares");
                            if (xml.name() == QLatin1String("tile"))
                                data.gids.push_back(xml.attributes().value("gid").toUInt());
                            xml.skipCurrentElement();
                        }
                    } else {
                        return fail("has layer data in the encoding " + encoding.toStdString() +
                                    ", which Tiled does not write");
                    }
                    if (xml.hasError()) break;
                    if (!data.error.empty()) return fail(data.error);
                    read.gids = std::move(data.gids);
                }
            } else {
                xml.skipCurrentElement();
            }
        }
        break;
    }
    if (xml.hasError())
        return fail("is not a readable Tiled map: " + xml.errorString().toStdString() + " (line " +
                    std::to_string(xml.lineNumber()) + ")");
    if (!sawTileset) return fail("has no tileset; a room uses the game's tileset quillmoor.tsx");
    if (tileLayers == 0) return fail("has no tile layer");
    if (read.gids.size() != static_cast<size_t>(kSquares))
        return fail("has a tile layer of " + std::to_string(read.gids.size()) +
                    " squares; a room has 300 (20 x 15)");
    return read;
}

}  // namespace

std::string RoomFileText(const WorldGrid& World) {
    std::string text;
    for (int row = 1; row <= kMapRows; ++row) {
        for (int column = 1; column <= kMapColumns; ++column) {
            if (column > 1) text += '.';
            text += std::to_string(World[column][row]);
        }
        text += "\r\n";
    }
    return text;
}

std::optional<std::string> WriteRoomFile(const WorldGrid& World, const std::string& file) {
    return WriteWhole(PathOf(file), QByteArray::fromStdString(RoomFileText(World)));
}

std::optional<std::string> ExportRoom(const WorldGrid& World, const std::string& tmxFile,
                                      const QString& tilesDir) {
    for (int row = 1; row <= kMapRows; ++row) {
        for (int column = 1; column <= kMapColumns; ++column) {
            const int16_t code = World[column][row];
            if (!HasPicture(code)) {
                return "line " + std::to_string(row) + ", field " + std::to_string(column) +
                       " holds " + std::to_string(code) +
                       ", which has no tile picture; tile codes run from 0 to 56, so the map "
                       "cannot show this room";
            }
        }
    }
    const QDir tiles(tilesDir);
    for (int code = kFirstTileCode; code <= kLastTileCode; ++code) {
        if (!QFileInfo(tiles.filePath(TileFileName(code))).isFile())
            return "the tile picture " + tiles.filePath(TileFileName(code)).toStdString() +
                   " is missing; name the pictures' folder with --tiles DIR";
    }
    const QString map = PathOf(tmxFile);
    const QDir beside = QFileInfo(map).absoluteDir();
    if (auto error = WriteWhole(beside.filePath(kTilesetFile), TilesetXml(beside, tiles)))
        return error;
    return WriteWhole(map, MapXml(World));
}

std::optional<std::string> ImportRoom(const std::string& tmxFile, WorldGrid& World) {
    // A pipe or a device would block the open or never end; a map is a plain file, checked as the
    // game checks its rooms.
    const OpenedFile opened = OpenRegularFile(tmxFile);
    if (!opened.notRegular.empty())
        return tmxFile + ": it is not a regular file but " + opened.notRegular;
    if (opened.fd < 0) return tmxFile + ": cannot be opened: " + opened.openError;
    QFile file;
    if (!file.open(opened.fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle))
        return tmxFile + ": cannot be opened: " + file.errorString().toStdString();
    QXmlStreamReader xml(&file);
    const MapRead read = ReadMap(xml);
    if (!read.error.empty()) return tmxFile + ": " + read.error;

    std::string problems;
    int count = 0;
    WorldGrid room = World;
    for (int i = 0; i < kSquares; ++i) {
        const uint32_t gid = read.gids[static_cast<size_t>(i)];
        std::string problem;
        if (gid & kFlipBits)
            problem =
                Square(i) + " is flipped or turned; the game draws its tiles only as they are";
        else if (gid == 0)
            problem = Square(i) + " is empty; every square of a room needs a tile";
        else if (gid - 1 > static_cast<uint32_t>(kLastTileCode))
            problem = Square(i) + " holds tile " + std::to_string(gid) +
                      ", which is not in the game's tileset";
        if (problem.empty()) {
            room[i % kMapColumns + 1][i / kMapColumns + 1] = static_cast<int16_t>(gid - 1);
            continue;
        }
        if (++count <= kMostSquareProblems)
            problems += (problems.empty() ? "" : "\n") + tmxFile + ": " + problem;
    }
    if (count > kMostSquareProblems)
        problems += "\n" + tmxFile + ": and " + std::to_string(count - kMostSquareProblems) +
                    " more squares like these";
    if (!problems.empty()) return problems;
    World = room;
    return std::nullopt;
}

}  // namespace quillmoor::map
