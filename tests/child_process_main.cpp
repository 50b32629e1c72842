// The main of the test programs that run the game or a tool as a child process: QProcess needs
// an application object, and nothing here opens a window.
#include <gtest/gtest.h>
#include <QCoreApplication>

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
