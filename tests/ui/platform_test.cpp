// The platform the game asks Qt for, from the environment it is started in, and the real program
// started where there is no desktop at all.
#include <gtest/gtest.h>

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include "platform.h"

namespace quillmoor::testing {
namespace {

TEST(Platform, XWhereverAnXServerAnswersAndThePlayersChoiceFirst) {
    struct Case {
        const char* requested;
        bool x;
        bool wayland;
        const char* expected;  // "": no desktop to open the windows on
    };
    const Case cases[] = {
        {nullptr, true, false, "xcb"},             // an X11 desktop
        {nullptr, true, true, "xcb"},              // a Wayland desktop with XWayland
        {"", true, true, "xcb"},                   // set but empty counts as not set
        {nullptr, false, true, "wayland"},         // a Wayland desktop without XWayland
        {"wayland", true, true, "wayland"},        // the player's own choice
        {"offscreen", false, false, "offscreen"},  // ... even with no desktop
        {nullptr, false, false, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << (c.requested ? c.requested : "-") << " x=" << c.x
                                          << " wayland=" << c.wayland);
        EXPECT_EQ(PlatformFor(c.requested, c.x, c.wayland), QByteArray(c.expected));
    }
}

// Without a desktop Qt would abort the program; the player is told instead, with status 1.
TEST(Platform, NoDesktopIsToldAndEndsWithStatusOne) {
    QTemporaryDir runtime;  // a runtime folder with no compositor's socket in it
    // An X display number that nothing serves.
    int free = 500;
    while (QFile::exists(QStringLiteral("/tmp/.X11-unix/X%1").arg(free)))
        ++free;
    const QString noX = QStringLiteral(":%1").arg(free);
    struct Case {
        QString display;  // empty: not set
        QString wayland;
        QString told;
    };
    const Case cases[] = {
        {noX, {}, QStringLiteral("no X server answers on display %1").arg(noX)},
        {noX, QStringLiteral("wayland-9"), QStringLiteral("no X server answers")},
        {{}, QStringLiteral("wayland-9"), QStringLiteral("there is no desktop")},
        {{}, {}, QStringLiteral("there is no desktop")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.display.toStdString() + " " + c.wayland.toStdString());
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        for (const char* name : {"QT_QPA_PLATFORM", "DISPLAY", "WAYLAND_DISPLAY"})
            env.remove(QLatin1String(name));
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime.path());
        if (!c.display.isEmpty()) env.insert(QStringLiteral("DISPLAY"), c.display);
        if (!c.wayland.isEmpty()) env.insert(QStringLiteral("WAYLAND_DISPLAY"), c.wayland);
        QProcess run;
        run.setProcessEnvironment(env);
        run.start(QStringLiteral(QUILLMOOR_EXE), {});
        ASSERT_TRUE(run.waitForFinished(30000)) << "the program did not end";
        EXPECT_EQ(run.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(run.exitCode(), 1);
        const QString told = QString::fromLocal8Bit(run.readAllStandardError());
        EXPECT_TRUE(told.startsWith(QStringLiteral("Quillmoor cannot open its windows: ")) &&
                    told.contains(c.told))
            << told.toStdString();
    }
}

}  // namespace
}  // namespace quillmoor::testing
