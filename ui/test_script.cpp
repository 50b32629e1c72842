#include "test_script.h"

#include <QCoreApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QTimer>
#include <cstdio>
#include <memory>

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
    QStringList steps;
    for (const QString& step : qEnvironmentVariable("QUILLMOOR_TEST_SCRIPT")
                                   .split(QLatin1Char(','), Qt::SkipEmptyParts)) {
        if (step == QLatin1String("start") || step == QLatin1String("escape")) {
            steps.append(step);
        } else {
            std::fprintf(stderr, "quillmoor: unknown test step \"%s\" ignored\n",
                         step.toLocal8Bit().constData());
        }
    }
    if (steps.isEmpty()) return;
    // Each step is tried at every beat until what it acts on is there, then the next one's turn
    // comes: on a busy machine the main window may come up seconds after the double-click, and an
    // Escape sent before it would be lost and leave the game running.
    auto* beat = new QTimer(&start);
    beat->setInterval(kStepMilliseconds);
    auto next = std::make_shared<qsizetype>(0);
    QObject::connect(beat, &QTimer::timeout, &start, [&start, beat, steps, next] {
        if (steps[*next] == QLatin1String("start")) {
            PostDoubleClick(&start);
        } else {
            frmMain* main = start.MainWindow();
            if (main == nullptr || !main->isVisible()) return;  // not up yet: the next beat
            PostKey(main->MapView(), Qt::Key_Escape);
        }
        if (++*next == steps.size()) beat->stop();
    });
    beat->start();
}

}  // namespace quillmoor
