// quillmoor-map link: the link carries both rooms byte for byte (the length of the first, ':',
// both files, deflated raw, in base64url), behind the page given; a folder whose rooms the game
// would refuse gets no link.
#include <gtest/gtest.h>
#include <zlib.h>
#include <QByteArray>

#include <cerrno>
#include <string>

#include "map_tool_run.h"
#include "system_text.h"

namespace quillmoor::maptest {
namespace {

// The rooms a link's fragment carries, packed as the tool packs them; empty when it is no
// deflated data.
std::string Unpacked(const std::string& fragment) {
    const QByteArray deflated =
        QByteArray::fromBase64(QByteArray::fromStdString(fragment), QByteArray::Base64UrlEncoding);
    std::string out(1 << 20, '\0');
    z_stream z{};
    if (inflateInit2(&z, -15) != Z_OK) return {};
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(deflated.data()));
    z.avail_in = static_cast<uInt>(deflated.size());
    z.next_out = reinterpret_cast<Bytef*>(out.data());
    z.avail_out = static_cast<uInt>(out.size());
    const int done = inflate(&z, Z_FINISH);
    out.resize(z.total_out);
    inflateEnd(&z);
    return done == Z_STREAM_END ? out : std::string();
}

TEST(MapLink, CarriesBothRoomsWholeBehindThePage) {
    const std::string first = ReadFile(SourceFile("assets/Room1.dat"));
    const std::string second = ReadFile(SourceFile("assets/Room2.dat"));
    for (const std::string page : {"", "https://example.org/quillmoor/"}) {
        SCOPED_TRACE(page);
        std::vector<std::string> args = {"link", SourceFile("assets")};
        if (!page.empty()) args.insert(args.end(), {"--page", page});
        const ToolRun run = RunMapTool(args);
        ASSERT_EQ(run.status, 0) << run.output;
        const std::string base = (page.empty() ? "index.html" : page) + "#rooms=";
        ASSERT_TRUE(run.output.starts_with(base)) << run.output;
        ASSERT_TRUE(run.output.ends_with("\n"));
        const std::string fragment =
            run.output.substr(base.size(), run.output.size() - base.size() - 1);
        EXPECT_EQ(fragment.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"
                                             "0123456789-_"),
                  std::string::npos);
        EXPECT_EQ(Unpacked(fragment), std::to_string(first.size()) + ":" + first + second);
    }
}

TEST(MapLink, RefusesAFolderWhoseRoomsTheGameWouldRefuse) {
    ScratchDir dir;
    const std::string room = JoinLines(GrassRoomLines());
    const struct {
        const char* what;
        std::string room1;  // empty: none
        std::string says;
    } cases[] = {
        {"no first room", "",
         "/Room1.dat cannot be opened (" + quillmoor::testing::SystemText(ENOENT) + "); put it in"},
        {"a short first room", "2.2\r\n", "/Room1.dat has only 1 line, but a room needs 15"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::filesystem::remove(dir.path() / "Room1.dat");
        if (!c.room1.empty()) dir.Write("Room1.dat", c.room1);
        dir.Write("Room2.dat", room);
        const ToolRun run = RunMapTool({"link", dir.path().string()});
        EXPECT_EQ(run.status, 1);
        EXPECT_NE(run.output.find(c.says), std::string::npos) << run.output;
        EXPECT_EQ(run.output.find("#rooms="), std::string::npos) << run.output;
    }
    for (const auto& args : std::vector<std::vector<std::string>>{
             {"link"}, {"link", "a", "b"}, {"check", "x", "--page", "y"}, {"link", "--page"}}) {
        EXPECT_EQ(RunMapTool(args).status, 2);
    }
}

}  // namespace
}  // namespace quillmoor::maptest
