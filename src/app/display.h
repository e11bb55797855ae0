#pragma once

#include "base/text.h"

namespace quorvel::app {

// Why the windows have no display to open on, or empty when they have one. Asked before
// the application object is made: Qt's platform aborts the process when it finds no
// display, before anything could say why (a service unit, a check over SSH, a DISPLAY that
// names a server that is gone). Platforms without a display server (offscreen, for tests)
// always have one.
Text missingDisplay(int argc, char** argv);

// On a Wayland session where the installer chose no platform, the windows go on X11
// through Xwayland: there the output and the operator's window land on the screens and at
// the places they are set, which a Wayland client cannot choose. Chooses X11 for Qt when
// an X server answers; otherwise says why the program cannot start. Empty when it can, or
// on any other session, or when the installer chose a platform. Called before the
// application object is made.
Text chooseX11OnWayland(int argc, char** argv);

// Why a program output cannot be kept on the platform Qt runs on (Wayland: a client can
// choose neither the screen nor the place of its window), or empty. Asked once the
// application object is made.
Text programOutputPlatformRefusal(const QString& outputScreen);

} // namespace quorvel::app
