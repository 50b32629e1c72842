#include "fatal_error.h"

#include <QCoreApplication>
#include <QMessageBox>
#include <QTimer>
#include <cstdio>

namespace quillmoor {

namespace {
bool shown = false;
}

void ShowFatalError(QWidget* parent, const QString& message) {
    shown = true;
    // The line goes out first, so that it is there even for a player who never sees the box.
    std::fprintf(stderr, "%s\n", message.toLocal8Bit().constData());
    std::fflush(stderr);
    QMessageBox box(QMessageBox::Critical, QStringLiteral("Quillmoor"), message, QMessageBox::Ok,
                    parent);
    if (!qEnvironmentVariableIsEmpty("QUILLMOOR_TEST_SCRIPT")) {
        QTimer::singleShot(0, &box, &QMessageBox::accept);
    }
    box.exec();
    QCoreApplication::exit(1);
}

bool FatalErrorShown() {
    return shown;
}

}  // namespace quillmoor
