// What the window tests share: the folder with the shipped rooms, starting a game the way the
// player does, the map view composed by hand, and running the event loop until the program ends.
#pragma once

#include <QImage>
#include <QPoint>
#include <QString>
#include <functional>
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "frm_main.h"
#include "frm_start.h"
#include "host.h"

class QWidget;

namespace quillmoor {
class frmPics;
class picMain;
}  // namespace quillmoor

namespace quillmoor::testing {

// The build folder: the program and the shipped Room1.dat and Room2.dat.
QString BuildDir();

// A double-click with the left button at `pos` of the top-level `window`, delivered through the
// window system as the player's would be: the control under the pointer gets it.
void DoubleClick(QWidget* window, QPoint pos);

// The title window shown, then double-clicked on its background: the game runs with the rooms
// of `programDir`.
std::unique_ptr<frmStart> StartGame(const QString& programDir = BuildDir());

// A game started as the player starts it, with its main window at hand. No event has been
// handled since the double-click, so no tick has run yet.
class StartedGame : public ::testing::Test {
  protected:
    void SetUp() override;

    std::unique_ptr<frmStart> start_;
    frmMain* main_ = nullptr;
};

// The map view's drawing area as it must look after `frame`, over the button face `background`.
QImage ComposeByHand(const MapFrame& frame, const frmPics& pics, QRgb background);

// The map view's drawing area as the window system has it now (in an X server, read back from the
// server): what the view has painted and handed over, not painted again for the asking.
QImage OnScreen(quillmoor::picMain* view);

// Runs the event loop, with `action` as its first event, until the program asks it to end; gives
// the exit status, or -1 if the program had not ended after a few seconds.
int RunUntilEnd(const std::function<void()>& action);

// The sentence the game reports for the rooms in `programDir` at its start or first tick.
std::string CoreFatalError(const QString& programDir);

}  // namespace quillmoor::testing
