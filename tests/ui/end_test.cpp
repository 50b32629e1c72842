// How the program ends: the immediate end (status 0, every window gone, no other window's close
// handling) and the fatal errors (timers stopped first, the game's sentence in a message box and on
// standard error, status 1), in this process and by running the real program.
#include <gtest/gtest.h>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QKeyEvent>
#include <QMessageBox>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>

#include "frm_main.h"
#include "pic_main.h"
#include "ui_test_support.h"

namespace quillmoor::testing {
namespace {

TEST(ImmediateEnd, LeavesAtOnceWithStatusZeroAndNoOtherCloseHandling) {
    struct Case {
        const char* what;
        std::function<void(frmMain&)> act;
    };
    const Case cases[] = {
        {"Escape on the map view",
         [](frmMain& m) {
             QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::ShiftModifier);
             QApplication::sendEvent(m.MapView(), &escape);
         }},
        {"closing the main window", [](frmMain& m) { m.close(); }},
        {"a lost fight, at the next story tick",
         [](frmMain& m) {
             m.game().frmMain.InRoom2 = -1;
             m.game().frmMain.Fight = -1;
             m.game().FrmMonster.Win = 0;
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto start = StartGame();
        frmMain* main = start->MainWindow();
        ASSERT_NE(main, nullptr);
        main->game().Fight(1);
        ASSERT_NE(main->FightWindow(), nullptr);

        EXPECT_EQ(RunUntilEnd([&] { c.act(*main); }), 0);
        EXPECT_TRUE(main->game().Ended());
        EXPECT_FALSE(main->Timer1().isActive());
        EXPECT_FALSE(main->Timer2().isActive());
        EXPECT_FALSE(main->isVisible());
        ASSERT_NE(main->FightWindow(), nullptr) << "the fight window was not closed";
        EXPECT_FALSE(main->FightWindow()->isVisible());
        EXPECT_TRUE(main->game().FightWindowExists()) << "its close handling did not run";
    }
}

TEST(ImmediateEnd, ClosingTheTitleWindowBeforeTheGameEndsTheProgram) {
    frmStart start(BuildDir());
    start.Show();
    EXPECT_EQ(RunUntilEnd([&] { start.close(); }), 0);
    EXPECT_EQ(start.MainWindow(), nullptr);
}

// A room of grass, `lineCount` lines long, with the code 57 (no picture) at one square if asked.
void WriteRoom(const QString& path, int lineCount = 15, int badColumn = 0, int badRow = 0) {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    for (int row = 1; row <= lineCount; ++row) {
        QStringList codes;
        for (int column = 1; column <= 20; ++column) {
            codes << (column == badColumn && row == badRow ? QStringLiteral("57")
                                                           : QStringLiteral("2"));
        }
        file.write((codes.join(QLatin1Char('.')) + QLatin1Char('\n')).toLatin1());
    }
}

TEST(FatalError, TheTimersStopBeforeTheMessageShowsTheGamesSentence) {
    QTemporaryDir dir;
    WriteRoom(dir.filePath(QStringLiteral("Room1.dat")), 15, 10, 8);  // above the knight, in view
    const std::string expected = CoreFatalError(dir.path());
    ASSERT_FALSE(expected.empty());

    frmStart start(dir.path());
    start.Show();
    QString shown;
    bool ticking = true;
    QTimer watcher;  // plays the player who reads the message and presses OK
    QObject::connect(&watcher, &QTimer::timeout, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box) return;
        shown = box->text();
        ticking =
            start.MainWindow()->Timer1().isActive() || start.MainWindow()->Timer2().isActive();
        EXPECT_EQ(box->icon(), QMessageBox::Critical);
        box->accept();
    });
    watcher.start(20);
    EXPECT_EQ(RunUntilEnd([&] { DoubleClick(&start, QPoint(16, 300)); }), 1);
    EXPECT_EQ(shown.toStdString(), expected);
    EXPECT_FALSE(ticking);
}

// The real program in a folder of its own, run unattended: the title window is double-clicked
// and message boxes close themselves (QUILLMOOR_TEST_SCRIPT); the working folder holds the
// shipped rooms, which the program must not read.
TEST(RealProgram, ExitStatusAndMessageForEachWayOfEnding) {
    struct Case {
        const char* what;
        std::function<void(const QDir&)> prepare;
        const char* script;
        int status;
    };
    const Case cases[] = {
        {"Room1.dat missing", [](const QDir&) {}, "start", 1},
        {"Room1.dat with 14 lines",
         [](const QDir& d) { WriteRoom(d.filePath(QStringLiteral("Room1.dat")), 14); }, "start", 1},
        {"a code without a picture on a visible square",
         [](const QDir& d) { WriteRoom(d.filePath(QStringLiteral("Room1.dat")), 15, 3, 14); },
         "start", 1},
        {"Escape after the start",
         [](const QDir& d) {
             ASSERT_TRUE(QFile::copy(BuildDir() + QStringLiteral("/Room1.dat"),
                                     d.filePath(QStringLiteral("Room1.dat"))));
         },
         "start,escape", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QTemporaryDir dir;
        const QString program = dir.filePath(QStringLiteral("quillmoor"));
        ASSERT_TRUE(QFile::copy(QStringLiteral(QUILLMOOR_EXE), program));
        c.prepare(QDir(dir.path()));
        const std::string expected = c.status == 0 ? std::string() : CoreFatalError(dir.path());

        QProcess run;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        env.insert(QStringLiteral("QUILLMOOR_TEST_SCRIPT"), QLatin1String(c.script));
        run.setProcessEnvironment(env);
        run.setWorkingDirectory(BuildDir());
        run.start(program, {});
        ASSERT_TRUE(run.waitForFinished(30000)) << "the program did not end";
        EXPECT_EQ(run.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(run.exitCode(), c.status);
        const QStringList lines = QString::fromLocal8Bit(run.readAllStandardError())
                                      .split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        if (c.status != 0) {
            ASSERT_FALSE(expected.empty());
            EXPECT_TRUE(lines.contains(QString::fromStdString(expected)))
                << "expected: " << expected << "\nstderr: " << lines.join('\n').toStdString();
        }
    }
}

}  // namespace
}  // namespace quillmoor::testing
