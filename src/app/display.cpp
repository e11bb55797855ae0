#include "app/display.h"

#include <QByteArray>
#include <QByteArrayList>

#include <cstdlib>
#include <cstring>
#include <sys/stat.h>
#include <xcb/xcb.h>

namespace quorvel::app {
namespace {

QByteArray environment(const char* name)
{
    const char* value = std::getenv(name);
    return value ? QByteArray(value) : QByteArray();
}

// The platforms Qt will try, in its order: "-platform NAME" on the command line, then
// QT_QPA_PLATFORM; without either, X11 or Wayland, whichever the session has.
QByteArrayList platformsToTry(int argc, char** argv)
{
    QByteArray chosen;
    for (int i = 1; i + 1 < argc; ++i) {
        if (std::strcmp(argv[i], "-platform") == 0 || std::strcmp(argv[i], "--platform") == 0)
            chosen = argv[i + 1];
    }
    if (chosen.isEmpty())
        chosen = environment("QT_QPA_PLATFORM");
    if (chosen.isEmpty())
        return {"xcb", "wayland"};
    QByteArrayList names;
    for (const QByteArray& entry : chosen.split(';')) {
        // "xcb:option=value" names the platform before its first colon
        const QByteArray name = entry.left(entry.indexOf(':')).trimmed();
        if (!name.isEmpty())
            names.append(name);
    }
    return names;
}

bool xServerAnswers()
{
    xcb_connection_t* connection = xcb_connect(nullptr, nullptr);
    const bool answers = xcb_connection_has_error(connection) == 0;
    xcb_disconnect(connection);
    return answers;
}

bool waylandSocketExists()
{
    QByteArray name = environment("WAYLAND_DISPLAY");
    if (name.isEmpty())
        return false;
    if (!name.startsWith('/'))
        name = environment("XDG_RUNTIME_DIR") + '/' + name;
    struct stat status { };
    return ::stat(name.constData(), &status) == 0 && S_ISSOCK(status.st_mode);
}

} // namespace

Text missingDisplay(int argc, char** argv)
{
    for (const QByteArray& platform : platformsToTry(argc, argv)) {
        if (platform == "xcb") {
            if (!environment("DISPLAY").isEmpty() && xServerAnswers())
                return {};
        } else if (platform.startsWith("wayland")) {
            if (waylandSocketExists())
                return {};
        } else {
            return {}; // a platform that needs no display server
        }
    }
    const QByteArray display = environment("DISPLAY");
    const QByteArray wayland = environment("WAYLAND_DISPLAY");
    Text why = "there is no display to show the overlay on: ";
    if (display.isEmpty() && wayland.isEmpty())
        why += "neither DISPLAY nor WAYLAND_DISPLAY is set.";
    else if (!display.isEmpty())
        why += "no X server answers on DISPLAY=" + display + ".";
    else
        why += "no Wayland server listens on WAYLAND_DISPLAY=" + wayland + ".";
    why +=
        " Start quorvel in the desktop session of the screens it goes on, or set DISPLAY to "
        "that session's display (DISPLAY=:0 for the first).";
    return why;
}

} // namespace quorvel::app
