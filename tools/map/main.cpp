// quillmoor-map: the room tool. "check" reports what the game would make of a room file; "render"
// draws the whole room to a PNG with the game's pictures; "export" and "import" carry a room to the
// Tiled map editor and back; "link" packs a folder's two rooms into a link to the browser game. It
// only reads, draws and converts: the walking rules stay in the game.
#include <QBuffer>
#include <QCoreApplication>
#include <QDir>
#include <QImage>
#include <cstdio>
#include <string>
#include <vector>

#include "files.h"
#include "room_check.h"
#include "room_link.h"
#include "room_render.h"
#include "room_tiled.h"
#include "world_files.h"

namespace {

constexpr int kUsageError = 2;

const char* const kUsage =
    "usage: quillmoor-map check FILE\n"
    "       quillmoor-map render FILE OUT.png [--tiles DIR]\n"
    "       quillmoor-map export FILE OUT.tmx [--tiles DIR] [--force]\n"
    "       quillmoor-map import MAP.tmx OUT\n"
    "       quillmoor-map link DIR [--page URL]\n"
    "\n"
    "check   reads a room file as the game does and lists each problem with its line and field;\n"
    "        exit status 0 when the room is clean, 1 when it has a problem\n"
    "render  draws the whole 20 x 15 room (640 x 480 pixels) with the tile pictures NN.bmp from\n"
    "        DIR, else from the folder tiles/ beside this program (the installed tiles)\n"
    "export  writes the room as a Tiled map with one tile layer, and the tileset quillmoor.tsx\n"
    "        beside it, whose tiles are the pictures found as for render; a quillmoor.tsx that\n"
    "        differs is replaced only with --force\n"
    "import  reads a Tiled map made over quillmoor.tsx and writes it as a room file (15 lines of\n"
    "        20 codes joined by \".\", CR LF line ends); nothing is written unless the map is "
    "good\n"
    "        and a TMX file of at most 1 MiB; a room imported as DIR/Room1.dat or\n"
    "        DIR/Room2.dat is played with quillmoor --rooms DIR\n"
    "link    prints a link to the browser game that plays DIR/Room1.dat and DIR/Room2.dat:\n"
    "        URL#rooms=... with both rooms packed in it (nothing is uploaded); URL is the\n"
    "        game's page, by default index.html (the page beside the link's reader)\n"
    "\n"
    "Problems with the files exit with status 1, usage errors with 2.\n";

int Usage(const std::string& problem) {
    std::fprintf(stderr, "quillmoor-map: %s\n%s", problem.c_str(), kUsage);
    return kUsageError;
}

// An output that is the input would destroy what is read.
std::optional<std::string> SameAsInput(const std::string& in, const std::string& out) {
    if (!quillmoor::SameFile(in, out)) return std::nullopt;
    return in + ": the output " + out +
           " is this same file, and writing it would destroy what is read; name another file";
}

int Fail(const std::string& error) {
    std::fprintf(stderr, "quillmoor-map: %s\n", error.c_str());
    return 1;
}

int Check(const std::string& file) {
    const std::vector<std::string> problems =
        quillmoor::map::RoomProblems(quillmoor::ScanWorld(file));
    for (const std::string& p : problems)
        std::printf("%s\n", p.c_str());
    if (!problems.empty()) return 1;
    std::printf("%s: ok\n", file.c_str());
    return 0;
}

// The folder named with --tiles, else tiles/ beside the real executable: the package links it to
// the installed pictures, and the build links it to assets/tiles.
QString TilesDir(const QString& given) {
    if (!given.isEmpty()) return given;
    return QDir(QCoreApplication::applicationDirPath()).filePath("tiles");
}

int Render(const std::string& file, const std::string& out, const QString& tilesDir) {
    if (auto error = SameAsInput(file, out)) return Fail(*error);
    quillmoor::WorldGrid World{};
    if (auto error = quillmoor::LoadWorld(file, World)) return Fail(*error);
    std::string error;
    const QImage room = quillmoor::map::RenderRoom(World, tilesDir, error);
    if (room.isNull()) return Fail(file + ": " + error);
    QByteArray png;
    QBuffer buffer(&png);
    if (!buffer.open(QIODevice::WriteOnly) || !room.save(&buffer, "PNG"))
        return Fail(file + ": the picture cannot be made into a PNG");
    if (auto written = quillmoor::WriteWholeFile(out, png.toStdString())) return Fail(*written);
    std::printf("%s: drawn to %s\n", file.c_str(), out.c_str());
    return 0;
}

int Export(const std::string& file, const std::string& out, const QString& tilesDir, bool force) {
    for (const std::string& written : {out, quillmoor::map::TilesetBeside(out)}) {
        if (auto error = SameAsInput(file, written)) return Fail(*error);
    }
    quillmoor::WorldGrid World{};
    if (auto error = quillmoor::LoadWorld(file, World)) return Fail(*error);
    if (auto error = quillmoor::map::ExportRoom(World, out, tilesDir, force))
        return Fail(file + ": " + *error);
    std::printf("%s: exported to %s\n", file.c_str(), out.c_str());
    return 0;
}

int Import(const std::string& map, const std::string& out) {
    if (auto error = SameAsInput(map, out)) return Fail(*error);
    quillmoor::WorldGrid World{};
    if (auto error = quillmoor::map::ImportRoom(map, World)) {
        std::fprintf(stderr, "%s\n", error->c_str());
        return 1;
    }
    if (auto error = quillmoor::map::WriteRoomFile(World, out)) return Fail(*error);
    std::printf("%s: imported to %s\n", map.c_str(), out.c_str());
    const std::string name = out.substr(out.find_last_of('/') + 1);
    // The folder as given: "." for a bare name, "/" for the root.
    std::string dir = out.substr(0, out.size() - name.size());
    if (dir.empty()) dir = ".";
    if (dir.size() > 1 && dir.ends_with('/')) dir.pop_back();
    if (name == "Room1.dat" || name == "Room2.dat") {
        std::printf(
            "play it with: quillmoor --rooms %s (the folder needs Room1.dat and Room2.dat)\n",
            dir.c_str());
    } else {
        std::printf(
            "to play it, import it as Room1.dat or Room2.dat in a folder with the other "
            "room and run quillmoor --rooms FOLDER\n");
    }
    return 0;
}

int Link(const std::string& dir, const std::string& page) {
    std::string error;
    const std::optional<std::string> link = quillmoor::map::RoomLink(dir, page, error);
    if (!link) return Fail(error);
    std::printf("%s\n", link->c_str());
    return 0;
}

int Run(int argc, char** argv) {
    std::vector<std::string> args;
    QString tiles;
    std::optional<std::string> page;
    bool force = false;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--help" || a == "-h") {
            std::printf("%s", kUsage);
            return 0;
        }
        if (a == "--tiles") {
            if (i + 1 >= argc) return Usage("--tiles needs a folder");
            tiles = QString::fromLocal8Bit(argv[++i]);
        } else if (a == "--page") {
            if (i + 1 >= argc) return Usage("--page needs the page's address");
            page = argv[++i];
        } else if (a == "--force") {
            force = true;
        } else if (a.size() > 1 && a[0] == '-') {
            return Usage("unknown option " + a);
        } else {
            args.push_back(a);
        }
    }
    if (args.empty()) return Usage("say what to do: check, render, export, import or link");
    const std::string& command = args[0];
    if (force && command != "export") return Usage("only export takes --force");
    if (page && command != "link") return Usage("only link takes --page");
    if (command == "check") {
        if (!tiles.isEmpty()) return Usage("check takes no --tiles");
        if (args.size() != 2) return Usage("check takes one room file");
        return Check(args[1]);
    }
    if (command == "render") {
        if (args.size() != 3) return Usage("render takes a room file and the PNG to write");
        return Render(args[1], args[2], TilesDir(tiles));
    }
    if (command == "export") {
        if (args.size() != 3) return Usage("export takes a room file and the map to write");
        return Export(args[1], args[2], TilesDir(tiles), force);
    }
    if (command == "import") {
        if (!tiles.isEmpty()) return Usage("import takes no --tiles");
        if (args.size() != 3) return Usage("import takes a Tiled map and the room file to write");
        return Import(args[1], args[2]);
    }
    if (command == "link") {
        if (!tiles.isEmpty()) return Usage("link takes no --tiles");
        if (args.size() != 2) return Usage("link takes the folder of the two rooms");
        return Link(args[1], page.value_or("index.html"));
    }
    return Usage("unknown command " + command);
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);  // knows the folder this program lies in
    const int status = Run(argc, argv);
    // A link or a report that never reached its file or pipe is no success.
    if (auto lost = quillmoor::StandardOutputLost())
        return Fail("cannot write to standard output: " + *lost);
    return status;
}
