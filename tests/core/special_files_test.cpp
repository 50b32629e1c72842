// World files that are no regular files: a named pipe with no writer, a socket, devices that never
// end or wait for a keyboard, and symbolic links to them. Each is refused at once with a message
// that names it; none may block the reader. Every read runs in a child process with a time limit,
// so that a reader that blocks fails the test instead of hanging it.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>

#include "game_fixture.h"
#include "read_until_closed.h"

namespace quillmoor::testing {
namespace {

constexpr int kSeconds = 5;
const std::string kNoAnswer = "(no answer: the reader blocked)";

// What `work` says, run in a child process; kNoAnswer when it has not finished within kSeconds.
std::string WithinTime(const std::function<std::string()>& work) {
    int fds[2];
    if (pipe(fds) != 0) return "(no pipe)";
    const pid_t child = fork();
    if (child == 0) {
        close(fds[0]);
        const std::string said = work();
        size_t done = 0;
        while (done < said.size()) {
            const ssize_t n = write(fds[1], said.data() + done, said.size() - done);
            if (n <= 0) break;
            done += static_cast<size_t>(n);
        }
        _exit(0);
    }
    close(fds[1]);
    std::string said;
    const bool finished = ReadUntilClosed(fds[0], kSeconds, said);
    close(fds[0]);
    if (!finished) kill(child, SIGKILL);
    waitpid(child, nullptr, 0);
    return finished ? said : kNoAnswer;
}

std::string LoadWithinTime(const std::string& file) {
    return WithinTime([&file] {
        WorldGrid world{};
        const auto error = LoadWorld(file, world);
        return error ? *error : std::string("(loaded)");
    });
}

// A listening socket bound to a name in the file system, closed again when the test ends.
class BoundSocket {
  public:
    explicit BoundSocket(const std::string& path) : fd_(socket(AF_UNIX, SOCK_STREAM, 0)) {
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        path.copy(address.sun_path, sizeof address.sun_path - 1);
        if (fd_ < 0 || bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
            listen(fd_, 1) != 0) {
            ADD_FAILURE() << "cannot make a socket at " << path;
        }
    }
    ~BoundSocket() { close(fd_); }
    BoundSocket(const BoundSocket&) = delete;
    BoundSocket& operator=(const BoundSocket&) = delete;

  private:
    int fd_;
};

TEST(SpecialFiles, AreRefusedAtOnceAndNamed) {
    TempDir dir;
    const std::string fifo = dir.File("Fifo.dat");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    const std::string sock = dir.File("Socket.dat");
    BoundSocket listening(sock);
    const std::string room = dir.Write("Room.dat", Room().Text());
    std::filesystem::create_symlink(fifo, dir.File("ToFifo.dat"));
    std::filesystem::create_symlink("/dev/zero", dir.File("ToZero.dat"));
    std::filesystem::create_symlink(room, dir.File("ToRoom.dat"));

    const struct {
        std::string file;
        const char* kind;  // empty: a room that loads
    } cases[] = {
        {fifo, "a named pipe"},
        {dir.File("ToFifo.dat"), "a named pipe"},
        {sock, "a socket"},
        {"/dev/zero", "a character device"},
        {"/dev/urandom", "a character device"},
        {"/dev/tty", "a character device"},
        {dir.File("ToZero.dat"), "a character device"},
        {dir.File("ToRoom.dat"), ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        struct stat st {};
        if (stat(c.file.c_str(), &st) != 0) continue;  // no /dev/tty in this sandbox
        const std::string said = LoadWithinTime(c.file);
        if (*c.kind == '\0') {
            EXPECT_EQ(said, "(loaded)");
            continue;
        }
        const std::string want =
            "The world file " + c.file + " is not a regular file but " + c.kind;
        EXPECT_NE(said.find(want), std::string::npos) << said;
    }
}

// The second room as a named pipe: the door gives the message at once, not a frozen game.
class SpecialRoom2 : public GameFixture {};

TEST_F(SpecialRoom2, IsRefusedAtTheDoor) {
    const std::string said = WithinTime([this] {
        room1.Set(10, 8, tile::Door);
        StartGame();
        std::filesystem::remove(dir.File("Room2.dat"));
        if (mkfifo(dir.File("Room2.dat").c_str(), 0600) != 0) return std::string("(no fifo)");
        m.HasKey = kTrue;
        Press(key::Up);
        return host.fatalErrors.empty() ? std::string("(passed the door)") : host.fatalErrors[0];
    });
    EXPECT_NE(said.find(dir.File("Room2.dat") + " is not a regular file but a named pipe"),
              std::string::npos)
        << said;
}

}  // namespace
}  // namespace quillmoor::testing
