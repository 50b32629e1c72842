// A pair of rooms as a link to the browser game: both files, whole, in the page's address after
// "#rooms=", so that the page plays them with no server and no upload.
//
// The packed form: the length of Room1.dat in decimal, a ':', the bytes of Room1.dat, then those of
// Room2.dat; deflated as a raw stream (no zlib header, as CompressionStream's "deflate-raw"
// writes it) and written in base64url without padding.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace quillmoor::map {

// The most bytes a room file of a link may have. A room is about 1 KiB; beyond this a link would
// be too long for a browser's address bar anyway.
inline constexpr size_t kMaxLinkRoomBytes = 256 * 1024;

// The text after "#rooms=" for the two files.
std::string PackRooms(std::string_view room1, std::string_view room2);

// The link to the page `page` that plays DIR/Room1.dat and DIR/Room2.dat, each first read by the
// game's reader; on a problem nothing, and `error` says what it is.
std::optional<std::string> RoomLink(const std::string& dir, const std::string& page,
                                    std::string& error);

}  // namespace quillmoor::map
