// The room tool's Tiled maps. A map's global tile id is the tile code + 1 (id 0 is Tiled's empty
// square); the tileset is an image collection of the 57 tile pictures, each tile carrying its
// kind from the game's tile table, so a room maker sees in Tiled what the knight can walk on.
#include "room_tiled.h"

#include <sys/stat.h>
#include <zlib.h>

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QXmlStreamReader>
#include <QXmlStreamWriter>
#include <cstdint>
#include <string_view>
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

// A piece of the map's own text quoted in a message, cut at about `most` characters. A map comes
// from anywhere, so line breaks and other control characters are written as \n, \t or \xHH: a
// message stays one line, and nothing of the map reaches the terminal as a command.
std::string Shown(QStringView text, qsizetype most = 40) {
    QString shown;
    qsizetype i = 0;
    for (; i < text.size() && shown.size() < most; ++i) {
        const char16_t u = text[i].unicode();
        if (u == u'\n') {
            shown += QLatin1String("\\n");
        } else if (u == u'\t') {
            shown += QLatin1String("\\t");
        } else if (u < 0x20 || (u >= 0x7F && u < 0xA0)) {
            shown += QStringLiteral("\\x%1").arg(static_cast<int>(u), 2, 16, QLatin1Char('0'));
        } else {
            shown += text[i];
        }
    }
    if (i < text.size()) shown += QLatin1String("...");
    return shown.toStdString();
}

// A number attribute as the map writes it, for a message: the number itself however large, or in
// quotes the text that stands there instead.
std::string NumberText(const QXmlStreamReader& xml, const char* name) {
    const QStringView value = xml.attributes().value(QLatin1String(name)).trimmed();
    const QStringView digits = value.startsWith(QLatin1Char('-')) ? value.mid(1) : value;
    bool number = !digits.isEmpty();
    for (const QChar c : digits)
        number = number && c >= QLatin1Char('0') && c <= QLatin1Char('9');
    return number ? Shown(value) : "\"" + Shown(value) + "\"";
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
    std::vector<uint32_t> gids;  // the first of them, one more than a room has at most
    size_t squares = 0;          // how many the layer holds
    std::string error;

    void Add(uint32_t gid) {
        if (gids.size() <= static_cast<size_t>(kSquares)) gids.push_back(gid);
        ++squares;
    }
};

// Cell by cell, in place: a long run of commas costs a tile number each, not a string each.
LayerData FromCsv(QStringView text) {
    LayerData data;
    for (qsizetype start = 0;;) {
        const qsizetype comma = text.indexOf(QLatin1Char(','), start);
        const QStringView cell = text.mid(start, comma < 0 ? -1 : comma - start).trimmed();
        if (cell.isEmpty() && comma < 0 && start > 0) break;  // a trailing comma
        bool ok = false;
        const uint32_t gid = cell.toUInt(&ok);
        if (!ok) {
            data.error = "the layer's CSV data holds \"" + Shown(cell, 20) +
                         "\", which is not a tile number";
            return data;
        }
        data.Add(gid);
        if (comma < 0) break;
        start = comma + 1;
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
        data.error = "the layer is compressed with " + Shown(compression) +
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
        data.Add(byte(0) | byte(1) << 8 | byte(2) << 16 | byte(3) << 24);
    }
    return data;
}

// Tiled writes chunks only into an infinite map's layers.
constexpr const char* kChunks =
    "holds its layer in chunks, as only an infinite map does; a room is a fixed map of 20 x 15 "
    "squares";

// The text of the <data> element the reader stands on, up to its end. Nothing but tile numbers
// stands there: an element inside is a fault of the map, told in `error`. Nothing on a fault, or
// when the XML is broken (the reader has the error then).
std::optional<QString> DataText(QXmlStreamReader& xml, std::string& error) {
    QString text;
    while (!xml.atEnd()) {
        switch (xml.readNext()) {
            case QXmlStreamReader::Characters:
            case QXmlStreamReader::EntityReference:
                text += xml.text();
                break;
            case QXmlStreamReader::StartElement:
                error = xml.name() == QLatin1String("chunk")
                            ? kChunks
                            : "has an element <" + Shown(xml.name()) +
                                  "> in its layer data, where only tile numbers stand";
                return std::nullopt;
            case QXmlStreamReader::EndElement:
                return text;
            default:
                break;
        }
    }
    return std::nullopt;
}

int IntAttribute(const QXmlStreamReader& xml, const char* name) {
    bool ok = false;
    const int value = xml.attributes().value(QLatin1String(name)).toInt(&ok);
    return ok ? value : -1;
}

// The map's structure: its size, its tilesets and its one tile layer.
struct MapRead {
    std::string error;
    LayerData layer;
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
        const QStringView orientation = xml.attributes().value("orientation");
        if (orientation.isEmpty())
            return fail("does not say its orientation; a room is an orthogonal map");
        if (orientation != QLatin1String("orthogonal")) {
            const bool vowel = QStringLiteral("aeiouAEIOU").contains(orientation.front());
            return fail(std::string("is ") + (vowel ? "an " : "a ") + Shown(orientation) +
                        " map; a room is an orthogonal map");
        }
        if (xml.attributes().value("infinite") == QLatin1String("1"))
            return fail("is an infinite map; a room is a fixed map of 20 x 15 squares");
        if (IntAttribute(xml, "width") != kMapColumns || IntAttribute(xml, "height") != kMapRows)
            return fail("is " + NumberText(xml, "width") + " x " + NumberText(xml, "height") +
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
                    return fail("uses the tileset \"" + Shown(named) +
                                "\"; a room uses only the game's tileset quillmoor.tsx");
                }
                if (IntAttribute(xml, "firstgid") != 1)
                    return fail("numbers the game's tileset from " + NumberText(xml, "firstgid") +
                                ", not from 1");
                xml.skipCurrentElement();
            } else if (name == QLatin1String("layer")) {
                if (++tileLayers > 1)
                    return fail("has more than one tile layer; a room is one layer of squares");
                if (IntAttribute(xml, "width") != kMapColumns ||
                    IntAttribute(xml, "height") != kMapRows)
                    return fail("has a tile layer of " + NumberText(xml, "width") + " x " +
                                NumberText(xml, "height") + " squares; a room's layer is 20 x 15");
                while (xml.readNextStartElement()) {
                    if (xml.name() != QLatin1String("data")) {
                        xml.skipCurrentElement();
                        continue;
                    }
                    const QString encoding = xml.attributes().value("encoding").toString();
                    const QString compression = xml.attributes().value("compression").toString();
                    LayerData data;
                    if (encoding == QLatin1String("csv") || encoding == QLatin1String("base64")) {
                        const std::optional<QString> text = DataText(xml, data.error);
                        if (text) {
                            data = encoding == QLatin1String("csv")
                                       ? FromCsv(*text)
                                       : FromBase64(*text, compression);
                        }
                    } else if (encoding.isEmpty()) {
                        while (xml.readNextStartElement()) {
                            if (xml.name() == QLatin1String("chunk")) return fail(kChunks);
                            if (xml.name() == QLatin1String("tile"))
                                data.Add(xml.attributes().value("gid").toUInt());
                            xml.skipCurrentElement();
                        }
                    } else {
                        return fail("has layer data in the encoding " + Shown(encoding) +
                                    ", which Tiled does not write");
                    }
                    if (xml.hasError()) break;
                    if (!data.error.empty()) return fail(data.error);
                    read.layer = std::move(data);
                }
            } else {
                xml.skipCurrentElement();
            }
        }
        break;
    }
    if (xml.hasError())
        // The XML reader's own sentence quotes the map (an encoding's name, say) at any length.
        return fail("is not a readable Tiled map: " + Shown(xml.errorString(), 80) + " (line " +
                    std::to_string(xml.lineNumber()) + ")");
    if (!sawTileset) return fail("has no tileset; a room uses the game's tileset quillmoor.tsx");
    if (tileLayers == 0) return fail("has no tile layer");
    if (read.layer.squares != static_cast<size_t>(kSquares))
        return fail("has a tile layer of " + std::to_string(read.layer.squares) +
                    " squares; a room has 300 (20 x 15)");
    return read;
}

// Tiled offers its JSON format first; the room tool reads only its XML one.
constexpr const char* kJsonMap =
    "is a JSON map, and the room tool reads Tiled's TMX maps: in Tiled, choose File > Save As "
    "and the type \"Tiled map files (*.tmx *.xml)\", and import the .tmx file";

bool LooksLikeJson(const std::string& bytes) {
    size_t i = bytes.rfind("\xEF\xBB\xBF", 0) == 0 ? 3 : 0;  // past a byte-order mark
    while (i < bytes.size() &&
           (bytes[i] == ' ' || bytes[i] == '\t' || bytes[i] == '\r' || bytes[i] == '\n'))
        ++i;
    return i < bytes.size() && bytes[i] == '{';
}

// Bounds of the markup that a room's map never comes near. The XML reader keeps a note of each open
// element and checks each attribute against the others of its element, so a map nested a million
// deep, or an element of a hundred thousand attributes, would cost it far more memory or time.
constexpr int kDeepestElements = 64;
constexpr int kMostAttributes = 256;

// A look over the map's markup for these before it is read: comments, character data and
// processing instructions are passed over; every other tag is counted with its attributes.
std::optional<std::string> MarkupProblem(std::string_view xml) {
    int depth = 0;
    for (size_t i = 0; i < xml.size(); ++i) {
        if (xml[i] != '<') continue;
        const std::string_view tag = xml.substr(i);
        const auto passTo = [&](std::string_view end) {
            const size_t at = xml.find(end, i);
            i = at == std::string_view::npos ? xml.size() : at + end.size() - 1;
        };
        if (tag.starts_with("<!--")) {
            passTo("-->");
        } else if (tag.starts_with("<![CDATA[")) {
            passTo("]]>");
        } else if (tag.starts_with("<?")) {
            passTo("?>");
        } else if (tag.starts_with("</")) {
            --depth;
        } else {
            int attributes = 0;
            char quote = 0;
            size_t end = i + 1;
            for (; end < xml.size(); ++end) {
                const char c = xml[end];
                if (quote != 0) {
                    if (c == quote) quote = 0;
                } else if (c == '"' || c == '\'') {
                    quote = c;
                } else if (c == '=') {
                    ++attributes;
                } else if (c == '>') {
                    break;
                }
            }
            if (attributes > kMostAttributes)
                return "has an element of more than " + std::to_string(kMostAttributes) +
                       " attributes, which no room's map has";
            // A declaration (<!DOCTYPE ...>) and an empty element (<tile/>) hold nothing.
            if (!tag.starts_with("<!") && end < xml.size() && xml[end - 1] != '/' &&
                ++depth > kDeepestElements)
                return "has elements nested more than " + std::to_string(kDeepestElements) +
                       " deep, which no room's map has";
            i = end;
        }
    }
    return std::nullopt;
}

bool JsonName(const std::string& file) {
    const QString suffix = QFileInfo(PathOf(file)).suffix().toLower();
    return suffix == QLatin1String("tmj") || suffix == QLatin1String("json");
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
    return WriteWholeFile(file, RoomFileText(World));
}

std::string TilesetBeside(const std::string& tmxFile) {
    const size_t slash = tmxFile.rfind('/');
    return (slash == std::string::npos ? std::string() : tmxFile.substr(0, slash + 1)) +
           kTilesetFile;
}

std::optional<std::string> ExportRoom(const WorldGrid& World, const std::string& tmxFile,
                                      const QString& tilesDir, bool force) {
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
    // The tileset is written first, into the same folder: a missing folder is told by the map's
    // name, the file that was asked for.
    if (auto missing = MissingFolder(tmxFile)) return "cannot write " + tmxFile + ": " + *missing;
    const std::string tileset = TilesetBeside(tmxFile);
    if (tileset == tmxFile || SameFile(tileset, tmxFile))
        return "the map " + tmxFile + " would be the tileset " + tileset +
               " itself, which is written beside the map; give the map another name";
    const QDir beside = QFileInfo(PathOf(tmxFile)).absoluteDir();
    const QByteArray wanted = TilesetXml(beside, tiles);
    // The tileset may be a room maker's own work by now: it is replaced only when asked to.
    bool write = true;
    struct stat st {};
    if (lstat(tileset.c_str(), &st) == 0) {
        const ReadFile old = ReadWholeFile(tileset, kMostMapBytes);
        write = !old.bytes || *old.bytes != wanted.toStdString();
        if (write && !force) {
            const std::string why = old.bytes || old.tooLarge ? "differs from the one this export "
                                                                "writes (it may hold your changes)"
                                                              : old.error;
            return "the tileset " + tileset + " " + why +
                   "; keep a copy if you need it, then export again with --force to replace it, "
                   "or export the map to another folder";
        }
    }
    if (write) {
        if (auto error = WriteWholeFile(tileset, wanted.toStdString())) return error;
    }
    return WriteWholeFile(tmxFile, MapXml(World).toStdString());
}

std::optional<std::string> ImportRoom(const std::string& tmxFile, WorldGrid& World) {
    // A pipe or a device would block the open or never end; a map is a plain file, checked as the
    // game checks its rooms, and small, so that it is read whole with the memory it costs known.
    const ReadFile file = ReadWholeFile(tmxFile, kMostMapBytes);
    if (file.tooLarge)
        return tmxFile + ": is larger than " + std::to_string(kMostMapBytes >> 20) +
               " MiB, so it is not a room's map (which takes a few kilobytes)";
    if (!file.bytes) return tmxFile + ": " + file.error;
    if (LooksLikeJson(*file.bytes)) return tmxFile + ": " + kJsonMap;
    if (auto problem = MarkupProblem(*file.bytes)) return tmxFile + ": " + *problem;
    QXmlStreamReader xml(
        QByteArray::fromRawData(file.bytes->data(), static_cast<qsizetype>(file.bytes->size())));
    const MapRead read = ReadMap(xml);
    if (xml.hasError() && JsonName(tmxFile)) return tmxFile + ": " + kJsonMap;
    if (!read.error.empty()) return tmxFile + ": " + read.error;

    std::string problems;
    int count = 0;
    WorldGrid room = World;
    for (int i = 0; i < kSquares; ++i) {
        const uint32_t gid = read.layer.gids[static_cast<size_t>(i)];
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
