// The game under real window managers from Debian (openbox, fluxbox) in an Xvfb of its own:
// a title window minimised by the window manager comes back, since it has no task-bar entry to be
// got back by; and the serpent's fight, begun in a fight window the player has left under the main
// window, brings that window to the front. On a screen smaller than a window, with or without a
// window manager, the window's top-left corner stays on the screen, and a screen shrunk mid-game
// brings the windows back onto it.
#include <gtest/gtest.h>
#include <sys/prctl.h>

#include <QStandardPaths>
#include <csignal>

#include "tiles.h"
#include "x_display.h"

namespace quillmoor::testing {
namespace {

// An X server (of `screen`) with the window manager `name` running on it, in a home folder of its
// own (both write their settings there).
class WindowManager {
  public:
    explicit WindowManager(const QString& name,
                           const QString& screen = QStringLiteral("1280x1024x24"))
        : x_(screen) {
        if (x_.display().isEmpty() || QStandardPaths::findExecutable(name).isEmpty()) return;
        QProcessEnvironment env = Environment(x_.display());
        env.insert(QStringLiteral("HOME"), home_.path());
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), home_.filePath(QStringLiteral(".config")));
        env.insert(QStringLiteral("XDG_CACHE_HOME"), home_.filePath(QStringLiteral(".cache")));
        wm_.setProcessEnvironment(env);
        wm_.start(name, {});
        if (!wm_.waitForStarted()) return;
        // It runs once it has put up its check window on the root.
        for (QDeadlineTimer deadline(10000); !deadline.hasExpired(); QThread::msleep(100)) {
            if (Root(QStringLiteral("_NET_SUPPORTING_WM_CHECK")).contains(QLatin1Char('#'))) {
                running_ = true;
                return;
            }
        }
    }
    ~WindowManager() {
        wm_.terminate();
        if (!wm_.waitForFinished(5000)) wm_.kill();
        wm_.waitForFinished();
    }
    bool Running() const { return running_; }
    const QString& display() const { return x_.display(); }

    QString Xdotool(const QStringList& args) const {
        return Tool(x_.display(), QStringLiteral("xdotool"), args);
    }
    QString Root(const QString& property) const {
        return Tool(x_.display(), QStringLiteral("xprop"), {QStringLiteral("-root"), property});
    }
    QString Property(const QString& id, const QString& property) const {
        return Tool(x_.display(), QStringLiteral("xprop"), {QStringLiteral("-id"), id, property});
    }
    // The X window ids the window manager lists on the root in `property`, in its order.
    QStringList RootWindows(const QString& property) const {
        QStringList ids;
        const QString text = Root(property).section(QLatin1Char('#'), 1);
        for (const QString& hex : text.split(QLatin1Char(','), Qt::SkipEmptyParts))
            ids << QString::number(hex.trimmed().toUInt(nullptr, 16));
        return ids;
    }
    QImage Screen(const QString& file) const {
        Tool(x_.display(), QStringLiteral("import"),
             {QStringLiteral("-display"), x_.display(), QStringLiteral("-window"),
              QStringLiteral("root"), file});
        return QImage(file).convertToFormat(QImage::Format_RGB32);
    }

  private:
    XServer x_;
    QTemporaryDir home_;
    QProcess wm_;
    bool running_ = false;
};

// Not with --sync: that waits for ever when the pointer is there already.
void Click(const WindowManager& wm, QPoint at, int times = 1) {
    wm.Xdotool({QStringLiteral("mousemove"), QString::number(at.x()), QString::number(at.y()),
                QStringLiteral("click"), QStringLiteral("--repeat"), QString::number(times),
                QStringLiteral("--delay"), QStringLiteral("80"), QStringLiteral("1")});
}

// Holds `key` for `seconds` on whatever has the keyboard.
void Hold(const WindowManager& wm, const QString& key, double seconds) {
    wm.Xdotool({QStringLiteral("keydown"), key, QStringLiteral("sleep"), QString::number(seconds),
                QStringLiteral("keyup"), key});
}

// The game started on `wm`'s display: its title window found and double-clicked on the background,
// and the main window that comes up (its window id in `id`); nothing when either did not come up.
std::optional<QRect> MainWindowFromTitle(const WindowManager& wm, QString* id = nullptr) {
    const auto title = FindWindow(wm.display(), QStringLiteral("Quillmoor"), QSize(405, 399));
    if (!title) return std::nullopt;
    Click(wm, title->topLeft() + QPoint(16, 300), 2);
    return FindWindow(wm.display(), QStringLiteral("Quillmoor"), QSize(559, 501), id);
}

class MinimisedTitle : public ::testing::TestWithParam<const char*> {};

TEST_P(MinimisedTitle, ComesBackAtOnce) {
    WindowManager wm(QString::fromLatin1(GetParam()));
    ASSERT_TRUE(wm.Running()) << GetParam() << " could not be started (scripts/test installs it)";
    QProcess program;
    program.setProcessEnvironment(Environment(wm.display()));
    program.start(QStringLiteral(QUILLMOOR_EXE), {});
    ASSERT_TRUE(program.waitForStarted());
    QString id;
    const auto title = FindWindow(wm.display(), QStringLiteral("Quillmoor"), QSize(405, 399), &id);
    ASSERT_TRUE(title) << "the title window did not come up";

    // As its minimise button does: the window manager is asked to iconify it.
    wm.Xdotool({QStringLiteral("windowminimize"), id});
    QThread::msleep(300);
    bool back = false;
    for (QDeadlineTimer deadline(5000); !back && !deadline.hasExpired(); QThread::msleep(100)) {
        back = wm.Property(id, QStringLiteral("WM_STATE")).contains(QLatin1String("Normal")) &&
               wm.Xdotool({QStringLiteral("search"), QStringLiteral("--onlyvisible"),
                           QStringLiteral("--name"), QStringLiteral("^Quillmoor$")})
                   .split(QLatin1Char('\n'))
                   .contains(id);
    }
    EXPECT_TRUE(back) << "the title window stayed minimised: "
                      << wm.Property(id, QStringLiteral("WM_STATE")).toStdString();

    // And it is still the title: a double-click on its background starts the game.
    EXPECT_TRUE(MainWindowFromTitle(wm)) << "the title or the main window did not come up";
    program.kill();
    program.waitForFinished();
}

INSTANTIATE_TEST_SUITE_P(Debian, MinimisedTitle, ::testing::Values("openbox", "fluxbox"),
                         [](const auto& info) { return std::string(info.param); });

// The first room: the monster knight above the knight's start (10, 9), the way left to column 2,
// up past the key square (2, 4) to the door (2, 3).
QByteArray FirstRoom() {
    return WorldFile([](int column, int row) {
        if (column == 10 && row == 8) return int{tile::MonsterKnight};
        if (column == 2 && row == 3) return int{tile::Door};
        const bool way =
            (row == 9 && column >= 2 && column <= 10) || (column == 2 && row >= 4 && row <= 9);
        return way ? int{tile::Grass} : int{tile::Wall};
    });
}

// The second room, entered at (19, 14): the way left along row 14 to column 5 and up to the
// serpent's square (5, 4).
QByteArray SecondRoom() {
    return WorldFile([](int column, int row) {
        const bool way =
            (row == 14 && column >= 5 && column <= 19) || (column == 5 && row >= 4 && row <= 14);
        return way ? int{tile::Grass} : int{tile::Wall};
    });
}

TEST(FightUnderOpenbox, TheSerpentsFightBringsTheOpenFightWindowToTheFront) {
    WindowManager wm(QStringLiteral("openbox"));
    ASSERT_TRUE(wm.Running()) << "openbox could not be started (scripts/test installs it)";
    GameCopy game(FirstRoom(), SecondRoom());
    ASSERT_TRUE(game.Start(wm.display()));
    QString mainId;
    const auto main = MainWindowFromTitle(wm, &mainId);
    ASSERT_TRUE(main) << "the title or the main window did not come up";
    const QPoint onView = main->topLeft() + QPoint(276, 140);

    // The monster knight's fight, won with four sword blows.
    Click(wm, onView);
    Hold(wm, QStringLiteral("Up"), 0.3);
    Hold(wm, QStringLiteral("space"), 0.5);
    QString fightId;
    const auto fight = FindWindow(wm.display(), QStringLiteral("Fight"), QSize(153, 119), &fightId);
    ASSERT_TRUE(fight) << "the first fight window did not come up";
    for (int blow = 0; blow < 4; ++blow) {
        Click(wm, fight->topLeft() + QPoint(76, 68));
        QThread::msleep(150);
    }

    // Back to the map view: the main window comes over the fight window.
    Click(wm, onView);
    QDeadlineTimer over(5000);
    while (wm.RootWindows(QStringLiteral("_NET_CLIENT_LIST_STACKING")).indexOf(fightId) >
               wm.RootWindows(QStringLiteral("_NET_CLIENT_LIST_STACKING")).indexOf(mainId) &&
           !over.hasExpired())
        QThread::msleep(100);
    ASSERT_LT(wm.RootWindows(QStringLiteral("_NET_CLIENT_LIST_STACKING")).indexOf(fightId),
              wm.RootWindows(QStringLiteral("_NET_CLIENT_LIST_STACKING")).indexOf(mainId))
        << "the main window did not come over the fight window";

    // Through the door with the key into the second room, and on to the serpent.
    Hold(wm, QStringLiteral("Left"), 1.5);
    Hold(wm, QStringLiteral("Up"), 1.5);
    Hold(wm, QStringLiteral("Left"), 2.5);
    Hold(wm, QStringLiteral("Up"), 2.0);

    QStringList stacking;
    for (QDeadlineTimer deadline(5000); !deadline.hasExpired(); QThread::msleep(100)) {
        stacking = wm.RootWindows(QStringLiteral("_NET_CLIENT_LIST_STACKING"));
        if (!stacking.isEmpty() && stacking.last() == fightId) break;
    }
    EXPECT_EQ(stacking.value(stacking.size() - 1), fightId)
        << "the fight window is not on top: " << stacking.join(QLatin1Char(' ')).toStdString();
    EXPECT_EQ(wm.RootWindows(QStringLiteral("_NET_ACTIVE_WINDOW")).value(0), fightId)
        << "the fight window is not active";

    // On screen: the serpent's head in the fight window's portrait, over the main window.
    QTemporaryDir shots;
    QImage seen;
    const QRect portrait(fight->topLeft() + QPoint(10, 18), QSize(32, 32));
    for (QDeadlineTimer deadline(5000); !deadline.hasExpired(); QThread::msleep(200)) {
        seen = wm.Screen(shots.filePath(QStringLiteral("screen.png")));
        if (DifferentPixels(seen.copy(portrait), AssetPicture(tile::SerpentHead)) == 0) break;
    }
    seen.save(QStringLiteral(QUILLMOOR_BUILD_DIR "/openbox-serpent-fight.png"));
    EXPECT_EQ(DifferentPixels(seen.copy(portrait), AssetPicture(tile::SerpentHead)), 0)
        << "the serpent's portrait is not to be seen; see openbox-serpent-fight.png in the build "
           "folder";
}

// The window frame's left and top widths that the window manager put round the X window `id`, as
// it says in _NET_FRAME_EXTENTS (none without a window manager).
QPoint FrameLeftTop(const QString& display, const QString& id) {
    const QString extents = Tool(display, QStringLiteral("xprop"),
                                 {QStringLiteral("-id"), id, QStringLiteral("_NET_FRAME_EXTENTS")})
                                .section(QLatin1Char('='), 1);
    const QStringList widths = extents.split(QLatin1Char(','), Qt::SkipEmptyParts);
    if (widths.size() != 4) return {};
    return QPoint(widths[0].trimmed().toInt(), widths[2].trimmed().toInt());
}

// On a 640 x 480 screen the 559 x 501 main window keeps its size and its top-left corner, frame
// and title bar included, on the screen, so that it can always be moved.
TEST(SmallScreen, AWindowLargerThanTheScreenKeepsItsTopLeftCornerOnIt) {
    for (const char* manager : {"", "openbox"}) {
        SCOPED_TRACE(*manager ? manager : "no window manager");
        WindowManager wm(QLatin1String(manager), QStringLiteral("640x480x24"));
        ASSERT_TRUE(!*manager || wm.Running()) << manager << " could not be started";
        QProcess program;
        program.setProcessEnvironment(Environment(wm.display()));
        program.start(QStringLiteral(QUILLMOOR_EXE), {});
        ASSERT_TRUE(program.waitForStarted());
        QString id;
        const auto main = MainWindowFromTitle(wm, &id);
        ASSERT_TRUE(main) << "the title, or the main window at its size, did not come up";
        const QPoint corner = main->topLeft() - FrameLeftTop(wm.display(), id);
        EXPECT_GE(corner.x(), 0);
        EXPECT_GE(corner.y(), 0) << "the top of the main window is off the screen";
        EXPECT_LE(main->right(), 639) << "the main window is off the screen's right edge";
        wm.Screen(QStringLiteral(QUILLMOOR_BUILD_DIR "/small-screen-%1.png")
                      .arg(*manager ? QLatin1String(manager) : QLatin1String("bare")));
        program.kill();
        program.waitForFinished();
    }
}

// With no window manager, a screen shrunk while the game is played (xrandr, in a Xephyr of its
// own) brings the main window back onto it, as much of it as fits, at its own size.
TEST(SmallScreen, AScreenShrunkMidGameBringsTheWindowBack) {
    XServer host;
    ASSERT_FALSE(host.display().isEmpty()) << "Xvfb could not be started";
    QProcess nested;
    nested.setProcessEnvironment(Environment(host.display()));
    nested.setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGTERM); });
    nested.start(QStringLiteral("Xephyr"),
                 {QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-screen"),
                  QStringLiteral("1024x768"), QStringLiteral("-nolisten"), QStringLiteral("tcp")});
    ASSERT_TRUE(nested.waitForStarted())
        << "Xephyr could not be started (scripts/test installs it)";
    QByteArray number;
    for (QDeadlineTimer deadline(10000); !number.endsWith('\n') && !deadline.hasExpired();) {
        nested.waitForReadyRead(100);
        number += nested.readAllStandardOutput();
    }
    ASSERT_TRUE(number.endsWith('\n')) << "Xephyr did not come up";
    const QString display = QStringLiteral(":") + QString::fromLatin1(number.trimmed());

    QProcessEnvironment env = Environment(display);
    env.insert(QStringLiteral("QUILLMOOR_TEST_SCRIPT"), QStringLiteral("start"));
    QProcess program;
    program.setProcessEnvironment(env);
    program.start(QStringLiteral(QUILLMOOR_EXE), {});
    ASSERT_TRUE(program.waitForStarted());
    const auto main = FindWindow(display, QStringLiteral("Quillmoor"), QSize(559, 501));
    ASSERT_TRUE(main) << "the main window did not come up";
    EXPECT_EQ(main->topLeft(), QPoint((1024 - 559) / 2, (768 - 501) / 2));

    Tool(display, QStringLiteral("xrandr"), {QStringLiteral("-s"), QStringLiteral("640x480")});
    std::optional<QRect> back;
    for (QDeadlineTimer deadline(10000); !deadline.hasExpired(); QThread::msleep(100)) {
        back = FindWindow(display, QStringLiteral("Quillmoor"), QSize(559, 501));
        if (back && back->topLeft() != main->topLeft()) break;
    }
    ASSERT_TRUE(back) << "the main window is gone, or not at its size";
    EXPECT_EQ(back->topLeft(), QPoint(640 - 559, 0)) << "the main window was not brought back";
    program.kill();
    program.waitForFinished();
    nested.terminate();
    if (!nested.waitForFinished(5000)) nested.kill();
    nested.waitForFinished();
}

}  // namespace
}  // namespace quillmoor::testing
