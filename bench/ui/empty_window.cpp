// The yardstick for the game's start-up: an empty Qt window of the title window's size, with the
// same window flags, caption and place, that reports its first paint as the game does.
#include <QApplication>
#include <QWidget>

#include "yardstick.h"

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Quillmoor"));
    QApplication::setQuitOnLastWindowClosed(false);
    QWidget window(nullptr, quillmoor::bench::kTitleFlags);
    return quillmoor::bench::ShowAndRun(window);
}
