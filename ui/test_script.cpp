#include "test_script.h"

#include <QCoreApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QTimer>
#include <cstdio>

#include "frm_main.h"
#include "frm_start.h"
#include "pic_main.h"

namespace quillmoor {

namespace {

constexpr int kStepMilliseconds = 300;

void PostDoubleClick(QWidget* window) {
    const QPointF background(16, 300);  // left of the princess, below the knight
    QCoreApplication::postEvent(
        window,
        new QMouseEvent(QEvent::MouseButtonDblClick, background, window->mapToGlobal(background),
                        Qt::LeftButton, Qt::LeftButton, Qt::NoModifier));
}

void PostKey(QWidget* target, int key) {
    QCoreApplication::postEvent(target, new QKeyEvent(QEvent::KeyPress, key, Qt::NoModifier));
    QCoreApplication::postEvent(target, new QKeyEvent(QEvent::KeyRelease, key, Qt::NoModifier));
}

}  // namespace

void PlayTestScript(frmStart& start) {
    const QStringList steps =
        qEnvironmentVariable("QUILLMOOR_TEST_SCRIPT").split(QLatin1Char(','), Qt::SkipEmptyParts);
    int at = 0;
    for (const QString& step : steps) {
        at += kStepMilliseconds;
        if (step == QLatin1String("start")) {
            QTimer::singleShot(at, &start, [&start] { PostDoubleClick(&start); });
        } else if (step == QLatin1String("escape")) {
            QTimer::singleShot(at, &start, [&start] {
                if (frmMain* main = start.MainWindow()) PostKey(main->MapView(), Qt::Key_Escape);
            });
        } else {
            std::fprintf(stderr, "quillmoor: unknown test step \"%s\" ignored\n",
                         step.toLocal8Bit().constData());
        }
    }
}

}  // namespace quillmoor
