// The player's first seconds, in a real X server: the title window opens, a double-click on its
// background starts the game, the map view shows the first frame of the shipped Room1.dat, and
// Escape ends the program with status 0. QUILLMOOR_E2E_PROGRAM names another program to test
// the same way, such as the installed /usr/games/quillmoor.
#include <gtest/gtest.h>
#include <QCoreApplication>
#include <QFileInfo>
#include <QTemporaryDir>

#include "x_display.h"

namespace quillmoor::testing {
namespace {

// The program under test: the one just built, unless the environment names another.
QString Program() {
    const QString named = qEnvironmentVariable("QUILLMOOR_E2E_PROGRAM");
    return named.isEmpty() ? QStringLiteral(QUILLMOOR_EXE) : named;
}

TEST(EndToEnd, TitleDoubleClickFirstFrameEscape) {
    // The rooms the program reads: those in the folder of its real executable, past any link.
    const QString rooms = QFileInfo(QFileInfo(Program()).canonicalFilePath()).path();
    const QImage expected = ExpectedFirstFrame(QFile::encodeName(rooms).toStdString());
    ASSERT_FALSE(expected.isNull()) << "the Room1.dat beside " << Program().toStdString()
                                    << " or the pictures could not be read";
    XServer x;
    ASSERT_FALSE(x.display().isEmpty()) << "Xvfb could not be started";

    // Started from a folder of its own, so it must find its rooms by its own place.
    QTemporaryDir elsewhere;
    QProcess game;
    game.setProcessEnvironment(Environment(x.display()));
    game.setWorkingDirectory(elsewhere.path());
    game.start(Program(), {});
    ASSERT_TRUE(game.waitForStarted());

    QString titleId;
    const auto title =
        FindWindow(x.display(), QStringLiteral("Quillmoor"), QSize(405, 399), &titleId);
    ASSERT_TRUE(title) << "the title window did not come up";
    // It asks the desktop to leave it out of the task bar; the main window does not.
    const auto netWmState = [&](const QString& id) {
        return Tool(x.display(), QStringLiteral("xprop"),
                    {QStringLiteral("-id"), id, QStringLiteral("_NET_WM_STATE")});
    };
    EXPECT_TRUE(netWmState(titleId).contains(QLatin1String("_NET_WM_STATE_SKIP_TASKBAR")))
        << netWmState(titleId).toStdString();
    // A fixed frame: functions move and close only (no resize, minimise or maximise), and a
    // border, a title and the window menu but no resize handles or buttons other than close.
    const QString motif = Tool(x.display(), QStringLiteral("xprop"),
                               {QStringLiteral("-id"), titleId, QStringLiteral("_MOTIF_WM_HINTS")});
    EXPECT_TRUE(motif.contains(QLatin1String("= 0x3, 0x24, 0x1a,"))) << motif.toStdString();
    // Window managers keep a window where it asked to be when its size hints say that place was
    // chosen for it; the client area's place stays (static gravity) whatever the frame.
    const auto expectPlacedItself = [&](const QString& id, const QRect& client) {
        const QString hints = Tool(x.display(), QStringLiteral("xprop"),
                                   {QStringLiteral("-id"), id, QStringLiteral("WM_NORMAL_HINTS")});
        EXPECT_TRUE(hints.contains(
            QStringLiteral("user specified location: %1, %2").arg(client.x()).arg(client.y())))
            << hints.toStdString();
        EXPECT_TRUE(hints.contains(QLatin1String("window gravity: Static"))) << hints.toStdString();
    };
    expectPlacedItself(titleId, *title);
    const QPoint background = title->topLeft() + QPoint(16, 300);
    Tool(x.display(), QStringLiteral("xdotool"),
         {QStringLiteral("mousemove"), QStringLiteral("--sync"), QString::number(background.x()),
          QString::number(background.y()), QStringLiteral("click"), QStringLiteral("--repeat"),
          QStringLiteral("2"), QStringLiteral("--delay"), QStringLiteral("60"),
          QStringLiteral("1")});

    QString mainId;
    const auto main =
        FindWindow(x.display(), QStringLiteral("Quillmoor"), QSize(559, 501), &mainId);
    ASSERT_TRUE(main) << "the main window did not come up";
    EXPECT_FALSE(netWmState(mainId).contains(QLatin1String("SKIP_TASKBAR")));
    expectPlacedItself(mainId, *main);
    // The view's drawing area starts inside its border at client (2, 10).
    const QRect view(main->topLeft() + QPoint(2, 10), expected.size());
    QTemporaryDir shots;
    const QString shot = shots.filePath(QStringLiteral("screen.png"));
    QImage seen;
    QDeadlineTimer deadline(10000);
    do {
        Tool(x.display(), QStringLiteral("import"),
             {QStringLiteral("-display"), x.display(), QStringLiteral("-window"),
              QStringLiteral("root"), shot});
        seen = QImage(shot).copy(view).convertToFormat(QImage::Format_RGB32);
    } while (DifferentPixels(seen, expected) != 0 && !deadline.hasExpired());
    if (DifferentPixels(seen, expected) != 0) {
        seen.save(QStringLiteral(QUILLMOOR_BUILD_DIR "/e2e-seen.png"));
        expected.save(QStringLiteral(QUILLMOOR_BUILD_DIR "/e2e-expected.png"));
    }
    EXPECT_EQ(DifferentPixels(seen, expected), 0)
        << "the map view differs from the first frame; see e2e-seen.png and e2e-expected.png";

    Tool(x.display(), QStringLiteral("xdotool"), {QStringLiteral("key"), QStringLiteral("Escape")});
    ASSERT_TRUE(game.waitForFinished(10000)) << "Escape did not end the program";
    EXPECT_EQ(game.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(game.exitCode(), 0);
}

}  // namespace
}  // namespace quillmoor::testing

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
