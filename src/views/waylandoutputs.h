#pragma once

#include <QPoint>
#include <QSize>

#include <vector>

namespace quorvel::overlay {

// An output of the Wayland compositor, as the compositor tells it: where it lies on the
// desktop, and its current mode in device pixels.
struct WaylandOutput {
    QPoint position;
    QSize modeSize; // in device pixels, as the output's panel is driven
    int scale = 1;
};

// The outputs of the Wayland compositor of this session (WAYLAND_DISPLAY), asked of the
// compositor itself: under Xwayland, X11 tells only the desktop's sizes, not how many device
// pixels a screen of that size is shown on. Empty outside a Wayland session or when the
// compositor does not answer.
std::vector<WaylandOutput> waylandOutputs();

// Why a screen at that place and of that size on the X11 desktop is not shown pixel for
// pixel on its output (the desktop scales it), with how to set it right; empty when it
// is, or when no Wayland output lies there.
QString scaledScreen(QPoint position, QSize size, const std::vector<WaylandOutput>& outputs);

} // namespace quorvel::overlay
