#include "ui_test_support.h"

#include <QApplication>
#include <QFile>
#include <QPixmap>
#include <QScreen>
#include <QTest>
#include <QTimer>
#include <QWidget>

#include "compose_by_hand.h"
#include "frm_pics.h"
#include "pic_main.h"
#include "recording_host.h"
#include "world_files.h"

namespace quillmoor::testing {

QString BuildDir() {
    return QStringLiteral(QUILLMOOR_BUILD_DIR);
}

void DoubleClick(QWidget* window, QPoint pos) {
    QTest::mouseDClick(window->windowHandle(), Qt::LeftButton, Qt::NoModifier, pos);
}

std::unique_ptr<frmStart> StartGame(const QString& programDir) {
    auto start = std::make_unique<frmStart>(programDir);
    start->Show();
    DoubleClick(start.get(), QPoint(16, 300));
    return start;
}

void StartedGame::SetUp() {
    start_ = StartGame();
    main_ = start_->MainWindow();
    ASSERT_NE(main_, nullptr);
}

QImage ComposeByHand(const MapFrame& frame, const frmPics& pics, QRgb background) {
    return ComposeByHand(
        frame, [&](int k) { return pics.Pic(k); }, background);
}

QImage OnScreen(picMain* view) {
    QWidget* window = view->window();
    const QPoint at = view->mapTo(window, view->contentsRect().topLeft());
    const QSize size = view->contentsRect().size();
    return window->screen()
        ->grabWindow(window->winId(), at.x(), at.y(), size.width(), size.height())
        .toImage()
        .convertToFormat(QImage::Format_RGB32);
}

int RunUntilEnd(const std::function<void()>& action) {
    QTimer guard;  // a program that does not end fails the test instead of hanging it
    guard.setSingleShot(true);
    QObject::connect(&guard, &QTimer::timeout, [] { QCoreApplication::exit(-1); });
    guard.start(8000);
    QTimer::singleShot(0, action);
    return QApplication::exec();
}

std::string CoreFatalError(const QString& programDir) {
    RecordingHost host;
    Game game(host);
    if (game.Start(RoomsIn(QFile::encodeName(programDir).toStdString()))) game.MovementTick();
    return host.fatalErrors.empty() ? std::string() : host.fatalErrors.front();
}

}  // namespace quillmoor::testing
