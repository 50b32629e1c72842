#include "room_link.h"

#include <zlib.h>
#include <QByteArray>

#include "files.h"
#include "world_files.h"

namespace quillmoor::map {

namespace {

std::string Deflate(std::string_view bytes) {
    z_stream z{};
    // Raw deflate (negative window bits), the best compression: the link is to be short.
    if (deflateInit2(&z, Z_BEST_COMPRESSION, Z_DEFLATED, -15, 9, Z_DEFAULT_STRATEGY) != Z_OK)
        return {};
    std::string out(deflateBound(&z, static_cast<uLong>(bytes.size())), '\0');
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(bytes.data()));
    z.avail_in = static_cast<uInt>(bytes.size());
    z.next_out = reinterpret_cast<Bytef*>(out.data());
    z.avail_out = static_cast<uInt>(out.size());
    const int done = deflate(&z, Z_FINISH);
    out.resize(z.total_out);
    deflateEnd(&z);
    return done == Z_STREAM_END ? out : std::string();
}

}  // namespace

std::string PackRooms(std::string_view room1, std::string_view room2) {
    std::string packed = std::to_string(room1.size()) + ":";
    packed.append(room1);
    packed.append(room2);
    const std::string deflated = Deflate(packed);
    return QByteArray::fromRawData(deflated.data(), static_cast<qsizetype>(deflated.size()))
        .toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals)
        .toStdString();
}

std::optional<std::string> RoomLink(const std::string& dir, const std::string& page,
                                    std::string& error) {
    const std::string folder = dir.ends_with('/') ? dir : dir + "/";
    const WorldWords words{false, "put it in " + dir, "make the link again"};
    std::string rooms[2];
    for (int k = 0; k < 2; ++k) {
        const std::string file = folder + "Room" + std::to_string(k + 1) + ".dat";
        WorldGrid World{};
        if (auto problem = LoadWorld(file, World, words)) {
            error = *problem;
            return std::nullopt;
        }
        ReadFile read = ReadWholeFile(file, kMaxLinkRoomBytes);
        if (!read.bytes) {
            error = read.tooLarge
                        ? file + " is larger than " + std::to_string(kMaxLinkRoomBytes / 1024) +
                              " KiB, too large for a link; a room needs about 1 KiB"
                        : file + " " + read.error;
            return std::nullopt;
        }
        rooms[k] = std::move(*read.bytes);
    }
    return page + "#rooms=" + PackRooms(rooms[0], rooms[1]);
}

}  // namespace quillmoor::map
