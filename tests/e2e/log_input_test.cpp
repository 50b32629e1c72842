// The text log of the running game in a real X server, used as a player uses it: pasting whatever
// another program left on the clipboard or the primary selection (or nothing at all) with Ctrl+V,
// Shift+Insert and the middle button, and pressing, dragging and flicking the mouse over its
// selected text. The game must go on running with the log holding what was pasted, and Escape on
// the map view must still end it.
//
// The other program is this test run again as a small Qt program on the same display: it offers
// the data to paste, or reads the clipboard back after the game copied its log.
#include <gtest/gtest.h>

#include <QClipboard>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QImage>
#include <QMimeData>
#include <QTemporaryDir>
#include <QTimer>

#include <cstdio>
#include <cstring>
#include <functional>

#include "x_display.h"

// Failures show the text, not its bytes.
QT_BEGIN_NAMESPACE
inline void PrintTo(const QString& text, std::ostream* out) {
    *out << '"' << text.left(200).toStdString() << (text.size() > 200 ? "...\"" : "\"");
}
QT_END_NAMESPACE

namespace quillmoor::testing {
namespace {

const QString kMegabyte = QString(1000000, u'k');

// What the other program offers: the data of each kind the test pastes.
QMimeData* Offered(const QString& kind) {
    auto* data = new QMimeData;
    if (kind == QLatin1String("one character")) data->setText(QStringLiteral("x"));
    if (kind == QLatin1String("lines")) data->setText(QStringLiteral("one\ntwo\r\nthree"));
    if (kind == QLatin1String("rich text")) data->setHtml(QStringLiteral("<b>Bold</b> knight"));
    if (kind == QLatin1String("image")) data->setImageData(QImage(8, 8, QImage::Format_RGB32));
    if (kind == QLatin1String("megabyte")) data->setText(kMegabyte);
    return data;  // "no format": nothing at all is offered
}

// The text the log gains when that is pasted.
QString Gained(const QString& kind) {
    if (kind == QLatin1String("one character")) return QStringLiteral("x");
    if (kind == QLatin1String("lines")) return QStringLiteral("one\ntwo\nthree");
    if (kind == QLatin1String("rich text")) return QStringLiteral("Bold knight");
    if (kind == QLatin1String("megabyte")) return kMegabyte;
    return {};
}

// The other program. "--offer KIND": owns the clipboard and the primary selection with that
// data until it is stopped ("--offer none" takes both and ends, so that nobody owns them).
// "--read": prints the clipboard's text.
int OtherProgram(int argc, char** argv) {
    QGuiApplication app(argc, argv);
    QClipboard* clipboard = QGuiApplication::clipboard();
    if (std::strcmp(argv[1], "--read") == 0) {
        const QByteArray text = clipboard->text().toUtf8();
        std::fwrite(text.constData(), 1, static_cast<size_t>(text.size()), stdout);
        return 0;
    }
    const QString kind = QString::fromLocal8Bit(argv[2]);
    clipboard->setMimeData(Offered(kind), QClipboard::Clipboard);
    clipboard->setMimeData(Offered(kind), QClipboard::Selection);
    QGuiApplication::processEvents();
    std::printf("offered\n");
    std::fflush(stdout);
    if (kind == QLatin1String("none")) return 0;
    return QGuiApplication::exec();
}

class Other {
  public:
    Other(const QString& display, const QStringList& args) {
        process_.setProcessEnvironment(Environment(display));
        process_.start(QCoreApplication::applicationFilePath(), args);
    }
    ~Other() {
        if (process_.state() != QProcess::NotRunning) {
            process_.kill();
            process_.waitForFinished();
        }
    }
    // Waits for its first line ("offered") or for its end; gives all it printed.
    QByteArray Wait(bool toEnd) {
        QDeadlineTimer deadline(20000);
        while (!deadline.hasExpired() && process_.state() != QProcess::NotRunning &&
               (toEnd || !process_.canReadLine())) {
            process_.waitForReadyRead(100);
        }
        return process_.readAll();
    }

  private:
    QProcess process_;
};

class LogInput : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_FALSE(x_.display().isEmpty()) << "Xvfb could not be started";
        game_.setProcessEnvironment(Environment(x_.display()));
        game_.setWorkingDirectory(elsewhere_.path());
        // QUILLMOOR_E2E_PROGRAM names another build of the game to test, as for the other
        // end-to-end test.
        const QString named = qEnvironmentVariable("QUILLMOOR_E2E_PROGRAM");
        game_.start(named.isEmpty() ? QStringLiteral(QUILLMOOR_EXE) : named, {});
        ASSERT_TRUE(game_.waitForStarted());
        const auto title = FindWindow(x_.display(), QStringLiteral("Quillmoor"), QSize(405, 399));
        ASSERT_TRUE(title) << "the title window did not come up";
        Mouse(title->topLeft() + QPoint(16, 300),
              {QStringLiteral("click"), QStringLiteral("--repeat"), QStringLiteral("2"),
               QStringLiteral("--delay"), QStringLiteral("60"), QStringLiteral("1")});
        const auto main = FindWindow(x_.display(), QStringLiteral("Quillmoor"), QSize(559, 501));
        ASSERT_TRUE(main) << "the main window did not come up";
        main_ = *main;
        // The map view has the focus once the first frame is up: a tick has run.
        QThread::msleep(500);
    }

    void TearDown() override {
        if (game_.state() != QProcess::NotRunning) {
            game_.kill();
            game_.waitForFinished();
        }
    }

    // xdotool with the pointer first moved to `at` (in the main window's client area, unless
    // `onScreen`). The move waits until the pointer is there, which it can only do when the
    // pointer really moves.
    void Mouse(QPoint at, const QStringList& then, bool onScreen = true) {
        const QPoint p = onScreen ? at : main_.topLeft() + at;
        QStringList args;
        if (p != pointer_) {
            args << QStringLiteral("mousemove") << QStringLiteral("--sync")
                 << QString::number(p.x()) << QString::number(p.y());
            pointer_ = p;
        }
        if (!(args + then).isEmpty()) Tool(x_.display(), QStringLiteral("xdotool"), args + then);
    }
    void Client(QPoint at, const QStringList& then) { Mouse(at, then, false); }
    void Keys(const QStringList& keys) {
        Tool(x_.display(), QStringLiteral("xdotool"),
             QStringList{QStringLiteral("key"), QStringLiteral("--delay"), QStringLiteral("40")} +
                 keys);
    }

    // The whole log, copied by the player and read back by the other program. A big paste may
    // still be going in when the keys are pressed, and until the game has copied, the clipboard
    // holds what was pasted: it is copied and read until it holds `expected` or some seconds have
    // passed.
    QString LogText(const QString& expected = {}) {
        QDeadlineTimer deadline(20000);
        QString text;
        do {
            // Copied again each time: a copy made while a long paste still goes in holds only
            // what had gone in by then.
            Client(kLog, {QStringLiteral("click"), QStringLiteral("1")});
            Keys({QStringLiteral("ctrl+a"), QStringLiteral("ctrl+c"), QStringLiteral("ctrl+End")});
            Other reader(x_.display(), {QStringLiteral("--read")});
            text = QString::fromUtf8(reader.Wait(true));
        } while (!expected.isEmpty() && text != expected && !deadline.hasExpired() &&
                 (QThread::msleep(300), true));
        return text;
    }

    // The game is still there half a second later.
    bool Running() {
        game_.waitForFinished(500);
        return game_.state() == QProcess::Running;
    }

    // Escape on the map view, after a click on it, ends the game.
    void ExpectEscapeEnds() {
        Client(QPoint(280, 120), {QStringLiteral("click"), QStringLiteral("1")});
        Keys({QStringLiteral("Escape")});
        ASSERT_TRUE(game_.waitForFinished(5000)) << "Escape on the map view did not end the game";
        EXPECT_EQ(game_.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(game_.exitCode(), 0);
    }

    static constexpr QPoint kLog{200, 400};  // inside the log, below its text
    XServer x_;
    QTemporaryDir elsewhere_;
    QProcess game_;
    QRect main_;
    QPoint pointer_{-1, -1};
};

TEST_F(LogInput, PastingAnythingKeepsTheGameAndPutsItsTextInTheLog) {
    const QString opening = LogText();
    ASSERT_FALSE(opening.isEmpty()) << "the log could not be copied";
    QString expected = opening;
    const struct {
        const char* kind;
        const char* way;
    } cases[] = {
        {"none", "ctrl+v"},        {"none", "shift+Insert"},      {"none", "middle"},
        {"no format", "ctrl+v"},   {"no format", "shift+Insert"}, {"no format", "middle"},
        {"image", "ctrl+v"},       {"image", "middle"},           {"one character", "ctrl+v"},
        {"lines", "shift+Insert"}, {"rich text", "ctrl+v"},       {"one character", "middle"},
        {"megabyte", "ctrl+v"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.kind) + ", " + c.way);
        Other offer(x_.display(), {QStringLiteral("--offer"), QString::fromLatin1(c.kind)});
        ASSERT_TRUE(offer.Wait(false).startsWith("offered"));
        // The caret is at the end of the log; the middle button puts the text where it is
        // pressed, which is past the end of the text too.
        if (std::strcmp(c.way, "middle") == 0) {
            Client(kLog, {QStringLiteral("click"), QStringLiteral("2")});
        } else {
            Keys({QString::fromLatin1(c.way)});
        }
        ASSERT_TRUE(Running()) << "the game died on the paste";
        expected += Gained(QString::fromLatin1(c.kind));
        const QString text = LogText(expected);
        ASSERT_EQ(text, expected);
    }
    ExpectEscapeEnds();
}

// Other programs that hand over their text badly or never: each paste or drop must leave the game
// answering at once (its window answers the X server's pings throughout), bring in only text the
// log may take, and ask a dragging program for its data once, at the drop.
TEST_F(LogInput, NoOtherProgramKeepsTheGameWaiting) {
    QString windowId;
    ASSERT_TRUE(FindWindow(x_.display(), QStringLiteral("Quillmoor"), QSize(559, 501), &windowId));
    const QString opening = LogText();
    ASSERT_FALSE(opening.isEmpty()) << "the log could not be copied";
    QString expected = opening;
    const QPoint drop = main_.topLeft() + kLog;
    const QString at = QString::number(drop.x()) + QLatin1Char(' ') + QString::number(drop.y());
    const struct {
        QString owner;  // what x_owner is told
        const char* way;
        QString gained;
        int asked;  // requests for the text itself; -1: any number
    } cases[] = {
        {QStringLiteral("silent"), "ctrl+v", {}, -1},
        {QStringLiteral("silent"), "middle", {}, -1},
        {QStringLiteral("stall"), "shift+Insert", {}, 1},
        {QStringLiteral("big 10000000"), "ctrl+v", {}, 1},  // more than the log keeps
        {QStringLiteral("targets 10000 many"), "ctrl+v", QStringLiteral("many"), 1},
        {QStringLiteral("big 300000"), "shift+Insert", QString(300000, u'b'), 1},
        {QStringLiteral("drag ") + at + QStringLiteral(" 50000000"), "drop", {}, 1},
        {QStringLiteral("drag ") + at + QStringLiteral(" 20"), "drop", QString(20, u'b'), 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE((c.owner + QLatin1String(", ") + QLatin1String(c.way)).toStdString());
        QProcess owner;
        owner.setProcessEnvironment(Environment(x_.display()));
        owner.setProcessChannelMode(QProcess::MergedChannels);
        owner.start(QStringLiteral(QUILLMOOR_X_OWNER), c.owner.split(QLatin1Char(' ')));
        ASSERT_TRUE(owner.waitForReadyRead(20000) && owner.readLine().startsWith("ready"));
        if (std::strcmp(c.way, "middle") == 0) {
            Client(kLog, {QStringLiteral("click"), QStringLiteral("2")});
        } else if (std::strcmp(c.way, "drop") != 0) {
            Keys({QString::fromLatin1(c.way)});
        }
        // The game answers every ping while the other program stalls or sends.
        for (int i = 0; i < 12; ++i) {
            QProcess ping;
            ping.setProcessEnvironment(Environment(x_.display()));
            ping.start(QStringLiteral(QUILLMOOR_X_PROBE),
                       {QStringLiteral("ping"), windowId, QStringLiteral("1000")});
            ASSERT_TRUE(ping.waitForFinished(10000));
            ASSERT_EQ(ping.exitCode(), 0) << "the game did not answer within a second, ping " << i;
            QThread::msleep(250);
        }
        ASSERT_TRUE(Running());
        expected += c.gained;
        ASSERT_EQ(LogText(expected), expected);
        while (owner.waitForReadyRead(300)) {
        }
        const QByteArray said = owner.readAll();
        if (c.asked >= 0) {
            EXPECT_EQ(said.count("asked"), c.asked) << said.constData();
        }
        if (std::strcmp(c.way, "drop") == 0) {
            EXPECT_TRUE(said.contains(c.gained.isEmpty() ? "finished 0" : "finished 1"))
                << said.constData();
        }
        owner.kill();
        owner.waitForFinished();
    }
    ExpectEscapeEnds();
}

// A press on selected text, the pointer leaving the log at once and the button let go within a
// moment started a drag under X that never ended and swallowed every key.
TEST_F(LogInput, NoMouseSequenceOnTheLogKeepsEscapeFromEndingTheGame) {
    const QPoint word(40, 290);  // on the first line of the opening text
    const QPoint map(280, 120);
    auto selectWord = [&] {
        Client(word, {QStringLiteral("click"), QStringLiteral("--repeat"), QStringLiteral("2"),
                      QStringLiteral("--delay"), QStringLiteral("60"), QStringLiteral("1")});
    };
    // Pressed on the selection, moved away at once or after a step inside the log, and let go
    // after a pause, all in one go as a quick hand does it: the game sees the press, the moves
    // and the release at about the same time.
    auto flick = [&](QPoint to, int pauseMs, bool stepInside) {
        selectWord();
        QThread::msleep(600);  // not a triple click
        const QPoint step = main_.topLeft() + word + QPoint(20, 4);
        const QPoint end = main_.topLeft() + to;
        QStringList args{QStringLiteral("mousedown"), QStringLiteral("1")};
        if (stepInside) {
            args << QStringLiteral("mousemove") << QString::number(step.x())
                 << QString::number(step.y());
        }
        args << QStringLiteral("mousemove") << QString::number(end.x()) << QString::number(end.y());
        if (pauseMs > 0) args << QStringLiteral("sleep") << QString::number(pauseMs / 1000.0);
        args << QStringLiteral("mouseup") << QStringLiteral("1");
        Client(word, args);
        pointer_ = end;
    };
    // After each sequence the player types a "!" at the end of the log; a drag that outlives the
    // button swallows it.
    const QString opening = LogText();
    ASSERT_FALSE(opening.isEmpty()) << "the log could not be copied";
    int typed = 0;
    auto type = [&] {
        Keys({QStringLiteral("ctrl+End"), QStringLiteral("exclam")});
        ++typed;
    };
    for (const int pause : {0, 80, 150, 400}) {
        SCOPED_TRACE(pause);
        for (const bool step : {false, true}) {
            for (const QPoint to : {map, QPoint(480, 400), QPoint(200, 470)}) {
                flick(to, pause, step);  // onto the map view, the inventory, within the log
                type();
            }
        }
        ASSERT_TRUE(Running());
    }
    // A press and release in one place on the selection, a triple click.
    selectWord();
    Client(word, {QStringLiteral("click"), QStringLiteral("1")});
    type();
    Client(word, {QStringLiteral("click"), QStringLiteral("--repeat"), QStringLiteral("3"),
                  QStringLiteral("--delay"), QStringLiteral("40"), QStringLiteral("1")});
    type();
    const QString expected = opening + QString(typed, u'!');
    EXPECT_EQ(LogText(expected), expected);
    // A middle-button drag out of the log.
    Client(word, {QStringLiteral("mousedown"), QStringLiteral("2")});
    Client(map, {QStringLiteral("mouseup"), QStringLiteral("2")});
    ASSERT_TRUE(Running());
    ExpectEscapeEnds();
}

}  // namespace
}  // namespace quillmoor::testing

int main(int argc, char** argv) {
    if (argc >= 2 &&
        (std::strcmp(argv[1], "--offer") == 0 || std::strcmp(argv[1], "--read") == 0)) {
        return quillmoor::testing::OtherProgram(argc, argv);
    }
    QCoreApplication app(argc, argv);
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
