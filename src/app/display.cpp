/*
 * Works out, before and after Qt's application object exists, whether the windows have a display
 * and which platform they use. chosenPlatform reads a -platform or --platform argument, else
 * QT_QPA_PLATFORM, and platformsToTry splits that into names. missingDisplay probes those names in
 * order, by an X connection or a Wayland socket, and returns an explanation only when none
 * answers. chooseX11OnWayland sets QT_QPA_PLATFORM to xcb on a Wayland session when no platform
 * was chosen and an X server answers. programOutputPlatformRefusal checks the platform Qt actually
 * runs on.
 */
#include "app/display.h"

#include "base/cp1252.h"

#include <QByteArray>
#include <QByteArrayList>
#include <QGuiApplication>
#include <QtGlobal>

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

// The platform the installer chose: "-platform NAME" on the command line, else
// QT_QPA_PLATFORM; empty when neither is given.
QByteArray chosenPlatform(int argc, char** argv)
{
    QByteArray chosen;
    // The loop stops one short of argc so argv[i + 1] always exists; a trailing "-platform" with
    // no value is ignored, and when the option appears twice the last one wins.
    for (int i = 1; i + 1 < argc; ++i) {
        if (std::strcmp(argv[i], "-platform") == 0 || std::strcmp(argv[i], "--platform") == 0)
            chosen = argv[i + 1];
    }
    if (chosen.isEmpty())
        chosen = environment("QT_QPA_PLATFORM");
    return chosen;
}

// The platforms Qt will try, in its order: the one chosen; without a choice, X11 or
// Wayland, whichever the session has.
QByteArrayList platformsToTry(int argc, char** argv)
{
    const QByteArray chosen = chosenPlatform(argc, argv);
    if (chosen.isEmpty())
        return {"xcb", "wayland"};
    QByteArrayList names;
    // "wayland;xcb:option=1" gives "wayland" then "xcb"; an entry whose name trims to empty, as in
    // ";", is dropped, so the list can come back empty.
    for (const QByteArray& entry : chosen.split(';')) {
        // "xcb:option=value" names the platform before its first colon; "xcb" has none
        const qsizetype colon = entry.indexOf(':');
        const QByteArray name = (colon < 0 ? entry : entry.left(colon)).trimmed();
        if (!name.isEmpty())
            names.append(name);
    }
    return names;
}

bool xServerAnswers()
{
    // A null display name makes xcb_connect read DISPLAY; even a failed connect returns a
    // connection object, which is why it is disconnected either way.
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
    // A relative name is resolved under XDG_RUNTIME_DIR, e.g. "wayland-0" with
    // XDG_RUNTIME_DIR=/run/user/1000 gives "/run/user/1000/wayland-0".
    if (!name.startsWith('/'))
        name = environment("XDG_RUNTIME_DIR") + '/' + name;
    struct stat status { };
    // Only a socket counts: a regular file or directory of that name does not.
    return ::stat(name.constData(), &status) == 0 && S_ISSOCK(status.st_mode);
}

bool waylandSession()
{
    // Unlike waylandSocketExists, this reads only the environment and probes nothing.
    return !environment("WAYLAND_DISPLAY").isEmpty() || environment("XDG_SESSION_TYPE") == "wayland";
}

} // namespace

Text chooseX11OnWayland(int argc, char** argv)
{
    // Empty both off Wayland and when the installer named any platform, even a Wayland one.
    if (!waylandSession() || !chosenPlatform(argc, argv).isEmpty())
        return {};
    const QByteArray display = environment("DISPLAY");
    if (!display.isEmpty() && xServerAnswers()) {
        // Qt reads this variable when the application object is made, so setting it here, before
        // that, is what makes the switch take effect.
        qputenv("QT_QPA_PLATFORM", "xcb");
        return {};
    }
    Text why = "this is a Wayland session and ";
    if (display.isEmpty())
        why += "DISPLAY is not set";
    else
        why += "no X server answers on DISPLAY=" + display;
    why +=
        ": quorvel puts its windows on their screens through X11, which a Wayland desktop "
        "offers through Xwayland. Install Xwayland (apt-get install xwayland) and start "
        "quorvel in the desktop session, or choose Wayland with QT_QPA_PLATFORM=wayland "
        "(then without a program output, and the operator's window where the desktop puts it).";
    return why;
}

Text programOutputPlatformRefusal(const QString& outputScreen)
{
    const QString platform = QGuiApplication::platformName();
    // startsWith covers Wayland variants as well as plain "wayland".
    if (outputScreen.isEmpty() || !platform.startsWith(QLatin1String("wayland")))
        return {};
    return toCp1252(
        QStringLiteral("[ProgramOutput] Screen: the program output needs X11, and quorvel was told to run on %1 "
                       "(QT_QPA_PLATFORM or -platform), where no program can put its window on a chosen screen "
                       "or at a chosen place. Leave QT_QPA_PLATFORM unset (or set it to xcb) and install "
                       "Xwayland (apt-get install xwayland): on a Wayland desktop quorvel then runs through "
                       "Xwayland, whose screens are named XWAYLAND0, XWAYLAND1 and so on; Screen=1 names the "
                       "second screen on any desktop.")
            .arg(platform));
}

Text missingDisplay(int argc, char** argv)
{
    // The first name that has its display ends the search with an empty answer. A name that is
    // neither xcb nor Wayland, such as offscreen, also ends it, even after an earlier name failed:
    // "xcb;offscreen" with no X server still starts.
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
    // When both variables are set, the message blames DISPLAY.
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
