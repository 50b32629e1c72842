#include "fatal_error.h"

#include <QCoreApplication>
#include <QMessageBox>
#include <QTimer>
#include <cstdio>

namespace quillmoor {

namespace {

bool shown = false;

void ShowFatalError(QWidget* parent, const QString& message, const std::string& line) {
    shown = true;
    // The line goes out first, so that it is there even for a player who never sees the box.
    std::fprintf(stderr, "%s\n", line.c_str());
    std::fflush(stderr);
    QMessageBox box(QMessageBox::Critical, QStringLiteral("Quillmoor"), message, QMessageBox::Ok,
                    parent);
    if (!qEnvironmentVariableIsEmpty("QUILLMOOR_TEST_SCRIPT")) {
        QTimer::singleShot(0, &box, &QMessageBox::accept);
    }
    box.exec();
    QCoreApplication::exit(1);
}

}  // namespace

void ShowFatalError(QWidget* parent, const QString& message) {
    ShowFatalError(parent, message, message.toLocal8Bit().toStdString());
}

void ShowFatalError(QWidget* parent, const std::string& message) {
    ShowFatalError(parent, QString::fromStdString(message), message);
}

bool FatalErrorShown() {
    return shown;
}

}  // namespace quillmoor
