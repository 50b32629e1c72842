// Quillmoor: reads its own command line, makes sure the process and the desktop can run it
// (desktop/), then opens the title window; a double-click on it starts the game.
#include <sys/stat.h>

#include <QApplication>
#include <cerrno>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>

#include "fatal_error.h"
#include "files.h"
#include "first_paint.h"
#include "frm_start.h"
#include "game_icon.h"
#include "platform.h"
#include "process_setup.h"
#include "test_script.h"

namespace {

// What the player asked for on the command line.
struct CommandLine {
    std::string roomsDir;  // the folder given with --rooms, or empty: the rooms beside the program
};

const char* const kUsage = "usage: quillmoor [--rooms DIR]\n       quillmoor --help | --version\n";

// Ends the program after --help or --version: with status 1 when what was printed was lost.
[[noreturn]] void ExitAfterPrinting() {
    if (auto lost = quillmoor::StandardOutputLost()) {
        std::fprintf(stderr, "quillmoor: cannot write to standard output: %s\n", lost->c_str());
        std::exit(1);
    }
    std::exit(0);
}

[[noreturn]] void UsageError(const std::string& problem) {
    std::fprintf(stderr, "quillmoor: %s\n%s", problem.c_str(), kUsage);
    std::exit(2);
}

// The game's own options, read before Qt could take any of them:
//   --rooms DIR (or --rooms=DIR)  Room1.dat and Room2.dat are read from the folder DIR
//   --help, -h / --version        answered on standard output; the program ends with status 0
// Anything else (Qt's own options such as -platform included: the environment chooses the
// platform) ends the program with a usage line on stderr and status 2; a DIR that is no folder
// ends it with a line and status 1.
CommandLine ReadCommandLine(int argc, char* argv[]) {
    CommandLine line;
    bool roomsGiven = false;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--help" || a == "-h") {
            std::printf(
                "%s\n"
                "Rescue the captured princess: a small tile-map adventure. Double-click the title\n"
                "window to start; the arrow keys walk, Space talks, Escape quits.\n\n"
                "  --rooms DIR  play the rooms DIR/Room1.dat and DIR/Room2.dat instead of those\n"
                "               installed with the game (make them with quillmoor-map import)\n"
                "  --help       show this help and exit\n"
                "  --version    show the version and exit\n",
                kUsage);
            ExitAfterPrinting();
        }
        if (a == "--version") {
            std::printf("quillmoor %s\n", QUILLMOOR_VERSION);
            ExitAfterPrinting();
        }
        std::string dir;
        if (a == "--rooms") {
            if (i + 1 >= argc) UsageError("--rooms needs a folder");
            dir = argv[++i];
        } else if (a.starts_with("--rooms=")) {
            dir = a.substr(8);
        } else {
            UsageError(a.starts_with("-") ? "unknown option " + a : "unexpected argument " + a);
        }
        if (roomsGiven) UsageError("--rooms is given more than once");
        if (dir.empty()) UsageError("--rooms needs a folder");
        roomsGiven = true;
        line.roomsDir = dir;
    }
    if (!roomsGiven) return line;
    struct stat st {};
    if (stat(line.roomsDir.c_str(), &st) != 0) {
        const std::string why = std::strerror(errno);
        std::fprintf(stderr, "quillmoor: the rooms folder %s cannot be found (%s)\n",
                     line.roomsDir.c_str(), why.c_str());
        std::exit(1);
    }
    if (!S_ISDIR(st.st_mode)) {
        std::fprintf(stderr,
                     "quillmoor: %s is not a folder; give --rooms the folder that holds "
                     "Room1.dat and Room2.dat\n",
                     line.roomsDir.c_str());
        std::exit(1);
    }
    return line;
}

}  // namespace

int main(int argc, char* argv[]) {
    quillmoor::OpenClosedStandardStreams();
    // The system's reasons (strerror) in the player's language from the first message on, as in
    // those after Qt has started; numbers stay as QT_SCALE_FACTOR is written, with a point.
    std::setlocale(LC_CTYPE, "");
    std::setlocale(LC_MESSAGES, "");
    const CommandLine line = ReadCommandLine(argc, argv);
    quillmoor::CheckFitToStart();
    if (const QString problem = quillmoor::ChoosePlatform(); !problem.isEmpty()) {
        std::fprintf(stderr, "%s\n", problem.toLocal8Bit().constData());
        return 1;
    }
    quillmoor::SetUpProcess();
    // The command line is the game's own: Qt gets none of it.
    int qtArgc = 1;
    QApplication app(qtArgc, argv);
    QApplication::setApplicationName(QStringLiteral("Quillmoor"));
    // The menu entry's name: the Wayland app id, by which the desktop finds the entry's name and
    // icon (on X11 it goes by the class "Quillmoor" of WM_CLASS, the entry's StartupWMClass).
    QApplication::setDesktopFileName(QStringLiteral("org.quillmoor.Quillmoor"));
    QApplication::setWindowIcon(quillmoor::GameIcon());
    // Only the title window and the main window end the program, each in its own way.
    QApplication::setQuitOnLastWindowClosed(false);

    // The rooms lie in the folder given with --rooms, else beside the program, wherever it is
    // started from: the folder of the real executable, its name taken as the system's bytes.
    std::string why;
    const std::optional<std::string> folder =
        line.roomsDir.empty() ? quillmoor::ProgramFolder(why) : line.roomsDir;
    if (!folder) {
        quillmoor::ShowFatalError(nullptr, "The folder of the quillmoor program cannot be found (" +
                                               why + "), so its world files cannot be read.");
        return 1;
    }
    quillmoor::frmStart start(*folder);
    if (!line.roomsDir.empty())
        start.SetWorldWords(
            {false, "put it in the folder given with --rooms", "start the game again"});
    if (!start.LoadError().isEmpty()) {
        quillmoor::ShowFatalError(nullptr, start.LoadError());
        return 1;
    }
    quillmoor::ReportFirstPaint(&start);
    start.Show();
    quillmoor::PlayTestScript(start);
    const int status = QApplication::exec();
    return quillmoor::FatalErrorShown() ? 1 : status;
}
