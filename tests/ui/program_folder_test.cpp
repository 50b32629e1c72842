// The real program finds its rooms beside its own executable, whatever the folder is called (bytes
// that are not UTF-8, spaces, letters beyond ASCII) and however it is started (through a symbolic
// link from another folder); a world file that is a named pipe or a device ends the game at once
// with its message. The program is started with fork and exec, so that folder names reach it as
// bytes, untouched by any conversion to text.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <QFile>
#include <QTemporaryDir>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "read_until_closed.h"
#include "ui_test_support.h"

extern char** environ;

namespace quillmoor::testing {
namespace {

namespace fs = std::filesystem;

constexpr int kSeconds = 30;

struct ProgramRun {
    bool finished = false;  // within kSeconds; else it was killed
    int status = -1;
    std::string errors;  // standard error, as bytes
};

// Runs `program` unattended, offscreen: the title window is double-clicked and message boxes close
// themselves. The working folder is `workDir`.
ProgramRun RunProgram(const std::string& program, const std::string& script,
                      const std::string& workDir) {
    std::vector<std::string> env;
    for (char** e = environ; *e != nullptr; ++e) {
        const std::string_view entry(*e);
        if (!entry.starts_with("QT_QPA_PLATFORM=") && !entry.starts_with("QUILLMOOR_TEST_SCRIPT="))
            env.emplace_back(entry);
    }
    env.emplace_back("QT_QPA_PLATFORM=offscreen");
    env.push_back("QUILLMOOR_TEST_SCRIPT=" + script);
    std::vector<char*> envp;
    for (std::string& e : env)
        envp.push_back(e.data());
    envp.push_back(nullptr);

    ProgramRun run;
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0) return run;
    const pid_t child = fork();
    if (child == 0) {
        dup2(fds[1], STDERR_FILENO);
        const int null = open("/dev/null", O_WRONLY);
        dup2(null, STDOUT_FILENO);
        if (chdir(workDir.c_str()) != 0) _exit(126);
        char* argv[] = {const_cast<char*>(program.c_str()), nullptr};
        execve(program.c_str(), argv, envp.data());
        _exit(127);
    }
    close(fds[1]);
    run.finished = ReadUntilClosed(fds[0], kSeconds, run.errors);
    close(fds[0]);
    if (!run.finished) kill(child, SIGKILL);
    int status = 0;
    waitpid(child, &status, 0);
    if (run.finished && WIFEXITED(status)) run.status = WEXITSTATUS(status);
    return run;
}

std::string Bytes(const QString& path) {
    return QFile::encodeName(path).toStdString();
}

std::string FileText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// The shipped first room, cut to `lines` lines, written into `folder`.
void WriteRoom1(const fs::path& folder, int lines) {
    const std::string shipped = FileText(Bytes(BuildDir()) + "/Room1.dat");
    size_t end = 0;
    for (int i = 0; i < lines && end != std::string::npos; ++i) {
        end = shipped.find('\n', end);
        if (end != std::string::npos) ++end;
    }
    std::ofstream(folder / "Room1.dat", std::ios::binary) << shipped.substr(0, end);
}

// Empties a scratch folder by its bytes before its QTemporaryDir goes: Qt reads the names inside
// through the locale's encoding and cannot remove those that are not UTF-8, so they were left in
// /tmp after every run.
struct RemovedAtEnd {
    fs::path root;
    ~RemovedAtEnd() {
        std::error_code ignored;
        fs::remove_all(root, ignored);
    }
};

// A copy of the program in the folder `name` (bytes) inside `root`.
fs::path ProgramIn(const fs::path& root, const std::string& name) {
    const fs::path folder = root / name;
    fs::create_directories(folder);
    const fs::path program = folder / "quillmoor";
    fs::copy_file(QUILLMOOR_EXE, program);
    return program;
}

TEST(ProgramFolder, RoomsAreReadBesideTheRealExecutable) {
    const struct {
        const char* what;
        std::string folder;
        bool throughLink;  // started by a symbolic link in another folder
    } cases[] = {
        {"a name that is not UTF-8", "caf\xe9", false},
        {"spaces and letters beyond ASCII", "Quill moor \xc3\xa4 \xe6\xbc\xa2\xe5\xad\x97", false},
        {"started through a link", "real", true},
        {"through a link into a folder that is not UTF-8", "\xff\xfe x", true},
    };
    QTemporaryDir temp;
    const fs::path root(Bytes(temp.path()));
    const RemovedAtEnd removed{root};
    // The working folder and the link's folder hold good rooms, which must not be read.
    const fs::path other = root / "other";
    fs::create_directories(other);
    fs::copy_file(Bytes(BuildDir()) + "/Room1.dat", other / "Room1.dat");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const fs::path program = ProgramIn(root, c.folder);
        fs::path started = program;
        if (c.throughLink) {
            started = other / "quillmoor";
            fs::remove(started);
            fs::create_symlink(program, started);
        }
        // The program's own room has 14 lines, so the message names the file that was read.
        WriteRoom1(program.parent_path(), 14);
        ProgramRun run = RunProgram(started.string(), "start", other.string());
        ASSERT_TRUE(run.finished) << "the program did not end";
        EXPECT_EQ(run.status, 1);
        const std::string want =
            "The world file " + (program.parent_path() / "Room1.dat").string() + " has only 14";
        EXPECT_NE(run.errors.find(want), std::string::npos) << run.errors;

        // With the whole room it plays and ends with Escape.
        WriteRoom1(program.parent_path(), 15);
        run = RunProgram(started.string(), "start,escape", other.string());
        ASSERT_TRUE(run.finished) << "the program did not end";
        EXPECT_EQ(run.status, 0) << run.errors;
    }
}

// A world file that never ends or never opens is refused at once, not waited on.
TEST(ProgramFolder, ARoomThatIsNoRegularFileEndsTheGameAtOnce) {
    QTemporaryDir temp;
    const fs::path root(Bytes(temp.path()));
    const RemovedAtEnd removed{root};
    const struct {
        const char* what;
        std::function<bool(const fs::path&)> make;
        const char* kind;
    } cases[] = {
        {"a named pipe with no writer",
         [](const fs::path& f) { return mkfifo(f.c_str(), 0600) == 0; }, "a named pipe"},
        {"a link to /dev/zero",
         [](const fs::path& f) {
             fs::create_symlink("/dev/zero", f);
             return true;
         },
         "a character device"},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const fs::path program = ProgramIn(root, "game" + std::to_string(++n));
        const fs::path room = program.parent_path() / "Room1.dat";
        ASSERT_TRUE(c.make(room));
        const auto begun = std::chrono::steady_clock::now();
        const ProgramRun run = RunProgram(program.string(), "start", root.string());
        ASSERT_TRUE(run.finished) << "the program froze on " << room;
        EXPECT_LT(std::chrono::steady_clock::now() - begun, std::chrono::seconds(15));
        EXPECT_EQ(run.status, 1);
        EXPECT_NE(run.errors.find("The world file " + room.string() +
                                  " is not a regular file but " + c.kind),
                  std::string::npos)
            << run.errors;
    }
}

}  // namespace
}  // namespace quillmoor::testing
