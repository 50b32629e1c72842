// The game's windows closed or destroyed by another program, in a real X server with no window
// manager: a close sent as a window manager's close button sends it (WM_DELETE_WINDOW, through the
// random-input run's own X client), and an X window destroyed outright (xdotool windowclose), as a
// window manager that crashed or a session tool may do. A title or main window taken away ends the
// game as its close does; a fight window taken away is as if the player had closed it.
#include <gtest/gtest.h>
#include <QStringList>

#include "tiles.h"
#include "x_display.h"

namespace quillmoor::testing {
namespace {

// The first room: the knight's row and the monster knight right above his start, (10, 9).
QByteArray FightRoom() {
    return WorldFile([](int column, int row) {
        if (column == 10 && row == 8) return int{tile::MonsterKnight};
        return row == 9 && column >= 2 && column <= 19 ? int{tile::Grass} : int{tile::Wall};
    });
}

class TakenAway : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_FALSE(x_.display().isEmpty()) << "Xvfb could not be started";
        ASSERT_TRUE(game_.Start(x_.display())) << "the game could not be started";
    }

    QString Xdotool(const QStringList& args) {
        return Tool(x_.display(), QStringLiteral("xdotool"), args);
    }
    // The visible window of the game titled `title` that is `size` large: its X window id, and
    // its client area in `place` if asked.
    QString Window(const QString& title, QSize size, QRect* place = nullptr) {
        QString id;
        const auto found = FindWindow(x_.display(), title, size, &id);
        if (found && place) *place = *found;
        return found ? id : QString();
    }
    QString Title(QRect* place = nullptr) {
        return Window(QStringLiteral("Quillmoor"), QSize(405, 399), place);
    }
    // The game started with a double-click on the title's background: the main window's id.
    QString Play() {
        QRect title;
        if (Title(&title).isEmpty()) return {};
        const QPoint background = title.topLeft() + QPoint(16, 300);
        Xdotool({QStringLiteral("mousemove"), QString::number(background.x()),
                 QString::number(background.y()), QStringLiteral("click"),
                 QStringLiteral("--repeat"), QStringLiteral("2"), QStringLiteral("--delay"),
                 QStringLiteral("60"), QStringLiteral("1")});
        return Window(QStringLiteral("Quillmoor"), QSize(559, 501));
    }
    // The knight turns up to the monster knight and talks to him: the fight window's id.
    QString Talk() {
        Xdotool({QStringLiteral("keydown"), QStringLiteral("Up"), QStringLiteral("sleep"),
                 QStringLiteral("0.3"), QStringLiteral("keyup"), QStringLiteral("Up"),
                 QStringLiteral("keydown"), QStringLiteral("space"), QStringLiteral("sleep"),
                 QStringLiteral("0.5"), QStringLiteral("keyup"), QStringLiteral("space")});
        return Window(QStringLiteral("Fight"), QSize(153, 119));
    }
    bool Visible(const QString& id) {
        return Xdotool({QStringLiteral("search"), QStringLiteral("--onlyvisible"),
                        QStringLiteral("--name"), QStringLiteral(".")})
            .split(QLatin1Char('\n'))
            .contains(id);
    }
    void Destroy(const QString& id) { Xdotool({QStringLiteral("windowclose"), id}); }

    XServer x_;
    GameCopy game_{FightRoom(), WorldFile([](int, int) { return int{tile::Wall}; })};
};

// The random-input run closes windows with its own X client, as a window manager's close button
// does; before the game has started that close ends it, whatever keys were pressed on the title.
TEST_F(TakenAway, TheTitlesCloseEndsTheGameAfterKeysOnIt) {
    const QString title = Title();
    ASSERT_FALSE(title.isEmpty()) << "the title window did not come up";
    Xdotool({QStringLiteral("key"), QStringLiteral("space"), QStringLiteral("Return"),
             QStringLiteral("Delete"), QStringLiteral("space")});
    QProcess probe;
    probe.setProcessEnvironment(Environment(x_.display()));
    probe.start(QStringLiteral(QUILLMOOR_X_PROBE), {QStringLiteral("close"), title});
    ASSERT_TRUE(probe.waitForFinished(10000));
    EXPECT_TRUE(game_.EndsWithStatus0()) << "the close did not end the game";
}

TEST_F(TakenAway, ADestroyedTitleEndsTheGame) {
    const QString title = Title();
    ASSERT_FALSE(title.isEmpty()) << "the title window did not come up";
    Destroy(title);
    EXPECT_TRUE(game_.EndsWithStatus0()) << "the game ran on without its title window";
}

TEST_F(TakenAway, ADestroyedMainWindowEndsTheGameAlsoDuringAFight) {
    const QString main = Play();
    ASSERT_FALSE(main.isEmpty()) << "the main window did not come up";
    ASSERT_FALSE(Talk().isEmpty()) << "the fight window did not come up";
    Destroy(main);
    EXPECT_TRUE(game_.EndsWithStatus0()) << "the game ran on without its main window";
}

// As closed by the player: the game goes on, and the next talk to the monster knight makes the
// fight window anew.
TEST_F(TakenAway, ADestroyedFightWindowIsAsIfThePlayerHadClosedIt) {
    const QString main = Play();
    ASSERT_FALSE(main.isEmpty()) << "the main window did not come up";
    const QString fight = Talk();
    ASSERT_FALSE(fight.isEmpty()) << "the fight window did not come up";
    Destroy(fight);
    QDeadlineTimer gone(5000);
    while (Visible(fight) && !gone.hasExpired())
        QThread::msleep(100);
    ASSERT_FALSE(Visible(fight));

    Xdotool({QStringLiteral("windowfocus"), QStringLiteral("--sync"), main});
    const QString again = Talk();
    EXPECT_FALSE(again.isEmpty()) << "no new fight window came up";
    EXPECT_NE(again, fight);
    Xdotool({QStringLiteral("windowfocus"), QStringLiteral("--sync"), main, QStringLiteral("key"),
             QStringLiteral("Escape")});
    EXPECT_TRUE(game_.EndsWithStatus0()) << "Escape did not end the game";
}

}  // namespace
}  // namespace quillmoor::testing
