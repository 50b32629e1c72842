// Quillmoor: opens the title window; a double-click on it starts the game.
#include <QApplication>
#include <clocale>
#include <cstdio>

#include "fatal_error.h"
#include "files.h"
#include "first_paint.h"
#include "frm_start.h"
#include "look.h"
#include "platform.h"
#include "process_setup.h"
#include "test_script.h"

int main(int argc, char* argv[]) {
    quillmoor::OpenClosedStandardStreams();
    // The system's reasons (strerror) in the player's language from the first message on, as in
    // those after Qt has started; numbers stay as QT_SCALE_FACTOR is written, with a point.
    std::setlocale(LC_CTYPE, "");
    std::setlocale(LC_MESSAGES, "");
    const quillmoor::CommandLine line = quillmoor::ReadCommandLine(argc, argv);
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
