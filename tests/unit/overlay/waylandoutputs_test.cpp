/*
 * Checks scaledScreen against a table of X11 screen rectangles laid over a two-output desktop. An
 * empty result means the screen is not scaled. A non-empty result is the reason, and it must quote
 * 100 % and the second output's mode.
 */
#include "views/waylandoutputs.h"

#include <gtest/gtest.h>

using namespace quorvel::overlay;

namespace {

// A desktop of two outputs side by side, as a compositor tells them.
std::vector<WaylandOutput> desktop(QSize secondMode, int secondScale)
{
    // The first output is fixed at 1920 x 1080, scale 1, at the origin; the second starts at x
    // 1920, so each case varies only the second output's mode and scale.
    return {{QPoint(0, 0), QSize(1920, 1080), 1}, {QPoint(1920, 0), secondMode, secondScale}};
}

} // namespace

TEST(WaylandOutputs, AScreenIsScaledWhenItsOutputHasOtherDevicePixels)
{
    struct Case {
        const char* what;
        QPoint position; // the X11 screen's place and size
        QSize size;
        QSize secondMode;
        int secondScale;
        bool scaled;
    };
    // In "scale 2" the X11 screen is 1920 x 1080 while its output has 3840 x 2160 device pixels,
    // so it counts as scaled; in "turned a quarter" swapped width and height alone must not count.
    const Case cases[] = {
        {"1:1", QPoint(1920, 0), QSize(1920, 1080), QSize(1920, 1080), 1, false},
        {"scale 2", QPoint(1920, 0), QSize(1920, 1080), QSize(3840, 2160), 2, true},
        // a compositor that leaves X11 programs unscaled gives Xwayland the device pixels
        {"scale 2, X11 at device pixels", QPoint(1920, 0), QSize(3840, 2160), QSize(3840, 2160), 2, false},
        {"turned a quarter", QPoint(1920, 0), QSize(1080, 1920), QSize(1920, 1080), 1, false},
        {"a fractional scale", QPoint(1920, 0), QSize(1536, 864), QSize(1920, 1080), 1, true},
        {"the unscaled first screen", QPoint(0, 0), QSize(1920, 1080), QSize(3840, 2160), 2, false},
        {"no output there", QPoint(5000, 0), QSize(1920, 1080), QSize(3840, 2160), 2, false},
    };
    for (const Case& c : cases) {
        const QString why = scaledScreen(c.position, c.size, desktop(c.secondMode, c.secondScale));
        // The returned reason is streamed with each failure so a wrong verdict shows what
        // scaledScreen said.
        EXPECT_EQ(!why.isEmpty(), c.scaled) << c.what << ": " << why.toStdString();
        if (c.scaled) {
            EXPECT_TRUE(why.contains(QStringLiteral("100 %"))) << c.what << ": " << why.toStdString();
            // The expected mode text comes from the case, e.g. "3840 x 2160" for "scale 2" and
            // "1920 x 1080" for the fractional case.
            EXPECT_TRUE(why.contains(QStringLiteral("%1 x %2").arg(c.secondMode.width()).arg(c.secondMode.height())))
                << c.what << ": " << why.toStdString();
        }
    }
}
