#pragma once

#include "base/text.h"

namespace quorvel::app {

// Why the windows have no display to open on, or empty when they have one. Asked before
// the application object is made: Qt's platform aborts the process when it finds no
// display, before anything could say why (a service unit, a check over SSH, a DISPLAY that
// names a server that is gone). Platforms without a display server (offscreen, for tests)
// always have one.
Text missingDisplay(int argc, char** argv);

} // namespace quorvel::app
