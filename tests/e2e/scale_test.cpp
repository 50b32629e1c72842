// The windows on a scaled screen, in a real X server: at 2 and 3 every picture (the title
// window's knight, princess and serpent, both fight portraits, the map view) is its picture blown
// up into blocks of exactly its colours, and the speech bubble's lines grow with the window; at
// 1.25 and 1.5 the pictures still show only their own colours, never a blend, and the bubble's
// lines stay unbroken.
//
// This program is also the one that shows the windows: run as `scale_tests --show-windows` it
// opens the real title, main and fight windows side by side, says "ready" on its output, and
// answers "serpent" (the second fight's portrait) and "quit" on its input.
#include <gtest/gtest.h>
#include <QApplication>
#include <QFile>
#include <QSet>
#include <QSocketNotifier>
#include <QTemporaryDir>
#include <QTimer>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

#include "frm_main.h"
#include "frm_start.h"
#include "x_display.h"

namespace quillmoor::testing {
namespace {

// Where the shown windows stand, in the windows' own pixels, so that none covers another.
const QPoint kTitleAt(0, 0);
const QPoint kMainAt(410, 0);
const QPoint kFightAt(0, 410);

int ShowWindows(int argc, char** argv) {
    QApplication app(argc, argv);
    QApplication::setQuitOnLastWindowClosed(false);
    frmStart start(QStringLiteral(QUILLMOOR_BUILD_DIR));
    if (!start.LoadError().isEmpty()) return 1;
    start.Show();
    start.move(kTitleAt);
    frmMain main(QStringLiteral(QUILLMOOR_BUILD_DIR));
    main.Show();
    main.move(kMainAt);
    main.game().Fight(1);
    if (!main.FightWindow()) return 1;
    main.FightWindow()->move(kFightAt);

    // "ready" once the map view has had its first ticks and every window is painted.
    auto ready = [] {
        QTimer::singleShot(600, [] {
            std::puts("ready");
            std::fflush(stdout);
        });
    };
    ready();
    QFile input;
    input.open(stdin, QIODevice::ReadOnly);
    QSocketNotifier commands(0, QSocketNotifier::Read);
    QObject::connect(&commands, &QSocketNotifier::activated, [&] {
        const QByteArray command = input.readLine().trimmed();
        if (command == "serpent") {
            main.game().Fight(2);
            ready();
        } else {
            QCoreApplication::exit(0);  // "quit", or the test has gone
        }
    });
    return QApplication::exec();
}

// The windows' program on display `display` at screen scale `scale`.
class ShownWindows {
  public:
    ShownWindows(const QString& display, qreal scale) {
        QProcessEnvironment env = Environment(display);
        env.insert(QStringLiteral("QT_SCALE_FACTOR"), QString::number(scale));
        env.remove(QStringLiteral("QT_SCREEN_SCALE_FACTORS"));
        env.remove(QStringLiteral("QT_AUTO_SCREEN_SCALE_FACTOR"));
        env.remove(QStringLiteral("QT_ENABLE_HIGHDPI_SCALING"));
        process_.setProcessEnvironment(env);
        process_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        process_.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--show-windows")});
    }
    ~ShownWindows() {
        process_.write("quit\n");
        process_.closeWriteChannel();
        if (!process_.waitForFinished(5000)) {
            process_.kill();
            process_.waitForFinished();
        }
    }
    // Waits for the next "ready".
    bool Ready() {
        QDeadlineTimer deadline(15000);
        while (!deadline.hasExpired()) {
            if (process_.canReadLine()) return process_.readLine().trimmed() == "ready";
            if (!process_.waitForReadyRead(200) && process_.state() != QProcess::Running) {
                return false;
            }
        }
        return false;
    }
    void Send(const char* command) { process_.write(command); }

  private:
    QProcess process_;
};

QImage Screenshot(const QString& display) {
    QTemporaryDir folder;
    const QString shot = folder.filePath(QStringLiteral("screen.png"));
    Tool(display, QStringLiteral("import"),
         {QStringLiteral("-display"), display, QStringLiteral("-window"), QStringLiteral("root"),
          shot});
    return QImage(shot).convertToFormat(QImage::Format_RGB32);
}

QImage Asset(const QString& name) {
    return QImage(QStringLiteral(QUILLMOOR_ASSETS_DIR "/") + name)
        .convertToFormat(QImage::Format_RGB32);
}

QImage Tile(int k) {
    return Asset(QStringLiteral("tiles/%1.bmp").arg(k, 2, 10, QLatin1Char('0')));
}

// A picture on one of the windows: where it stands in that window's pixels and what it shows.
struct ShownPicture {
    std::string what;
    int window;  // 0 title, 1 main, 2 fight
    QRect place;
    QImage picture;
};

// Every picture on the three windows as they open, the fight window showing the monster knight.
std::vector<ShownPicture> FirstPictures(const QImage& firstFrame) {
    std::vector<ShownPicture> pictures = {
        {"the knight", 0, {32, 128, 73, 72}, Asset(QStringLiteral("title-knight.bmp"))},
        {"the princess", 0, {112, 272, 32, 32}, Tile(30)},
        {"the map view", 1, {2, 10, 544, 256}, firstFrame},
        {"the knight's portrait", 2, {114, 18, 32, 32}, Tile(37)},
        {"the monster knight's portrait", 2, {10, 18, 32, 32}, Tile(29)},
    };
    const int serpent[2][7] = {{52, 18, 18, 18, 18, 18, 18}, {51, 48, 18, 49, 50, 48, 18}};
    for (int r = 0; r < 2; ++r) {
        for (int c = 0; c < 7; ++c) {
            pictures.push_back({"the serpent's piece in row " + std::to_string(r) + ", column " +
                                    std::to_string(c),
                                0,
                                {176 + 32 * c, 264 + 32 * r, 32, 32},
                                Tile(serpent[r][c])});
        }
    }
    return pictures;
}

QRect Scaled(const QRect& place, qreal scale) {
    return QRect(qRound(place.x() * scale), qRound(place.y() * scale),
                 qRound(place.width() * scale), qRound(place.height() * scale));
}

QSize Scaled(QSize size, qreal scale) {
    return QSize(qRound(size.width() * scale), qRound(size.height() * scale));
}

// The screen pixels that lie wholly inside `place` at a scale that is not whole.
QRect Inside(const QRect& place, qreal scale) {
    const int left = static_cast<int>(std::ceil(place.x() * scale)) + 1;
    const int top = static_cast<int>(std::ceil(place.y() * scale)) + 1;
    const int right = static_cast<int>(std::floor((place.x() + place.width()) * scale)) - 2;
    const int bottom = static_cast<int>(std::floor((place.y() + place.height()) * scale)) - 2;
    return QRect(QPoint(left, top), QPoint(right, bottom));
}

// The colours of `seen` that `picture` does not have, at most a few of them.
QStringList ForeignColours(const QImage& seen, const QImage& picture) {
    QSet<QRgb> own;
    for (int y = 0; y < picture.height(); ++y) {
        for (int x = 0; x < picture.width(); ++x)
            own.insert(picture.pixel(x, y) & 0xffffff);
    }
    QSet<QRgb> foreign;
    for (int y = 0; y < seen.height(); ++y) {
        for (int x = 0; x < seen.width(); ++x) {
            const QRgb c = seen.pixel(x, y) & 0xffffff;
            if (!own.contains(c)) foreign.insert(c);
        }
    }
    QStringList names;
    for (QRgb c : foreign) {
        if (names.size() < 5) names << QStringLiteral("#%1").arg(c, 6, 16, QLatin1Char('0'));
    }
    if (foreign.size() > 5) names << QStringLiteral("and %1 more").arg(foreign.size() - 5);
    return names;
}

// The speech bubble's box on the title window, and the part inside it where "Help Me!" may be
// written (its letters stay two pixels clear of the lines); everything else in the box is lines
// and background, which must grow like a picture.
const QRect kBubble(136, 240, 65, 25);
const QRect kBubbleText(146, 242, 53, 13);

// How many separate pieces the black pixels of `bubble` outside `text` make (the serpent's water
// at its foot is dark but not black). Pixels belong to one piece only where they share a side: a
// line whose pixels touch only at their corners looks dashed once its pixels are blocks.
int LinePieces(const QImage& bubble, const QRect& text) {
    auto dark = [&](int x, int y) {
        if (!bubble.rect().contains(x, y) || text.contains(x, y)) return false;
        const QRgb c = bubble.pixel(x, y);
        return std::max({qRed(c), qGreen(c), qBlue(c)}) < 96;
    };
    std::vector<bool> seen(bubble.width() * bubble.height(), false);
    int pieces = 0;
    for (int y = 0; y < bubble.height(); ++y) {
        for (int x = 0; x < bubble.width(); ++x) {
            if (!dark(x, y) || seen[y * bubble.width() + x]) continue;
            ++pieces;
            std::vector<QPoint> todo = {{x, y}};
            seen[y * bubble.width() + x] = true;
            while (!todo.empty()) {
                const QPoint p = todo.back();
                todo.pop_back();
                for (const QPoint d : {QPoint(1, 0), QPoint(-1, 0), QPoint(0, 1), QPoint(0, -1)}) {
                    const QPoint n = p + d;
                    if (!dark(n.x(), n.y()) || seen[n.y() * bubble.width() + n.x()]) continue;
                    seen[n.y() * bubble.width() + n.x()] = true;
                    todo.push_back(n);
                }
            }
        }
    }
    return pieces;
}

class ScreenScale : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        server_ = new XServer(QStringLiteral("3000x1700x24"));
        firstFrame_ = new QImage(ExpectedFirstFrame());
    }
    static void TearDownTestSuite() {
        delete server_;
        delete firstFrame_;
    }

    // The three windows' client areas on the screen at `scale` once they are up, or nothing.
    std::optional<std::array<QRect, 3>> Windows(ShownWindows& shown, qreal scale) {
        if (!shown.Ready()) {
            ADD_FAILURE() << "the windows did not come up";
            return std::nullopt;
        }
        const QString& display = server_->display();
        const auto title =
            FindWindow(display, QStringLiteral("Quillmoor"), Scaled(QSize(405, 399), scale));
        const auto main =
            FindWindow(display, QStringLiteral("Quillmoor"), Scaled(QSize(559, 501), scale));
        const auto fight =
            FindWindow(display, QStringLiteral("Fight"), Scaled(QSize(153, 119), scale));
        if (!title || !main || !fight) {
            ADD_FAILURE() << "a window is missing or not of its size";
            return std::nullopt;
        }
        return std::array<QRect, 3>{*title, *main, *fight};
    }

    // The screenshot once the whole-scale pictures are all in place (they may still be painting).
    QImage SettledScreenshot(const std::array<QRect, 3>& windows,
                             const std::vector<ShownPicture>& pictures, int scale) {
        QImage shot;
        QDeadlineTimer deadline(10000);
        do {
            shot = Screenshot(server_->display());
            bool all = true;
            for (const ShownPicture& p : pictures)
                all =
                    all && DifferentPixels(Seen(shot, windows, p, scale), Expected(p, scale)) == 0;
            if (all) break;
        } while (!deadline.hasExpired());
        return shot;
    }

    static QImage Seen(const QImage& shot, const std::array<QRect, 3>& windows,
                       const ShownPicture& p, int scale) {
        return shot.copy(Scaled(p.place, scale).translated(windows[p.window].topLeft()));
    }
    static QImage Expected(const ShownPicture& p, int scale) {
        return p.picture.scaled(p.place.size() * scale, Qt::IgnoreAspectRatio,
                                Qt::FastTransformation);
    }

    static XServer* server_;
    static QImage* firstFrame_;
};

XServer* ScreenScale::server_ = nullptr;
QImage* ScreenScale::firstFrame_ = nullptr;

TEST_F(ScreenScale, AtWholeScalesEveryPictureIsBlownUpIntoBlocksOfItsOwnColours) {
    ASSERT_FALSE(server_->display().isEmpty()) << "Xvfb could not be started";
    ASSERT_FALSE(firstFrame_->isNull()) << "the shipped rooms or pictures could not be read";
    QImage bubbleAtOne;
    for (int scale : {1, 2, 3}) {
        SCOPED_TRACE("scale " + std::to_string(scale));
        ShownWindows shown(server_->display(), scale);
        const auto windows = Windows(shown, scale);
        ASSERT_TRUE(windows);

        const std::vector<ShownPicture> pictures = FirstPictures(*firstFrame_);
        QImage shot = SettledScreenshot(*windows, pictures, scale);
        for (const ShownPicture& p : pictures) {
            const QImage seen = Seen(shot, *windows, p, scale);
            const int wrong = DifferentPixels(seen, Expected(p, scale));
            if (wrong != 0) {
                seen.save(QStringLiteral(QUILLMOOR_BUILD_DIR "/scale%1-seen.png").arg(scale));
                Expected(p, scale).save(
                    QStringLiteral(QUILLMOOR_BUILD_DIR "/scale%1-expected.png").arg(scale));
            }
            EXPECT_EQ(wrong, 0) << p.what << ": see scale" << scale << "-seen.png";
        }

        // The bubble's lines and the background round them, against scale 1 blown up.
        const QImage bubble =
            shot.copy(Scaled(kBubble, scale).translated(windows->at(0).topLeft()));
        if (scale == 1) bubbleAtOne = bubble;
        const QImage grown =
            bubbleAtOne.scaled(bubble.size(), Qt::IgnoreAspectRatio, Qt::FastTransformation);
        const QRect text = Scaled(kBubbleText.translated(-kBubble.topLeft()), scale);
        int wrong = 0;
        for (int y = 0; y < bubble.height(); ++y) {
            for (int x = 0; x < bubble.width(); ++x) {
                if (!text.contains(x, y)) wrong += bubble.pixel(x, y) != grown.pixel(x, y);
            }
        }
        EXPECT_EQ(wrong, 0) << "the speech bubble's lines do not grow with the window";

        // The second fight's portrait takes the first one's place, as sharp.
        shown.Send("serpent\n");
        ASSERT_TRUE(shown.Ready());
        const ShownPicture serpent{"the serpent's portrait", 2, {10, 18, 32, 32}, Tile(52)};
        shot = SettledScreenshot(*windows, {serpent}, scale);
        EXPECT_EQ(DifferentPixels(Seen(shot, *windows, serpent, scale), Expected(serpent, scale)),
                  0)
            << serpent.what;
    }
}

TEST_F(ScreenScale, AtOtherScalesThePicturesShowOnlyTheirOwnColours) {
    ASSERT_FALSE(server_->display().isEmpty()) << "Xvfb could not be started";
    for (qreal scale : {1.25, 1.5}) {
        SCOPED_TRACE("scale " + std::to_string(scale));
        ShownWindows shown(server_->display(), scale);
        const auto windows = Windows(shown, scale);
        ASSERT_TRUE(windows);
        const std::vector<ShownPicture> pictures = FirstPictures(*firstFrame_);
        QImage shot;
        QDeadlineTimer deadline(10000);
        bool clean = false;
        while (!clean && !deadline.hasExpired()) {
            shot = Screenshot(server_->display());
            clean = true;
            for (const ShownPicture& p : pictures) {
                const QImage seen =
                    shot.copy(Inside(p.place, scale).translated(windows->at(p.window).topLeft()));
                clean = clean && ForeignColours(seen, p.picture).isEmpty();
            }
        }
        for (const ShownPicture& p : pictures) {
            const QImage seen =
                shot.copy(Inside(p.place, scale).translated(windows->at(p.window).topLeft()));
            EXPECT_EQ(ForeignColours(seen, p.picture), QStringList()) << p.what << " is blurred";
        }
        const QImage bubble =
            shot.copy(Scaled(kBubble, scale).translated(windows->at(0).topLeft()));
        EXPECT_EQ(LinePieces(bubble, Scaled(kBubbleText.translated(-kBubble.topLeft()), scale)), 1)
            << "the speech bubble's lines are broken";
    }
}

}  // namespace
}  // namespace quillmoor::testing

int main(int argc, char** argv) {
    if (argc > 1 && std::strcmp(argv[1], "--show-windows") == 0) {
        return quillmoor::testing::ShowWindows(argc, argv);
    }
    QCoreApplication app(argc, argv);
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
