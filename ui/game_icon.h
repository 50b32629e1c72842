// The windows' icon, drawn as the menu icon is.
#pragma once

#include <QIcon>

namespace quillmoor {

// The icon of every window: the compiled-in title knight at each size of the menu icon, made by the
// code that makes the icons the package installs, so task bars show the menu entry's picture.
QIcon GameIcon();

}  // namespace quillmoor
