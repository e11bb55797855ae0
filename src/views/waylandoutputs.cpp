/*
 * Asks the compositor named by WAYLAND_DISPLAY for its outputs and checks whether an X11 screen is
 * shown pixel for pixel on one of them. waylandOutputs binds each wl_output global as the registry
 * lists it. It fills a Probe from the output events and needs two round trips: the first brings
 * the globals, the second the events of the outputs bound in the first. scaledScreen then matches
 * a screen to an output by its position and compares sizes.
 */
#include "views/waylandoutputs.h"

#include <QByteArray>
#include <QString>

#include <wayland-client.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>

namespace quorvel::overlay {
namespace {

// proxies[i] and outputs[i] are the same output: onGlobal pushes onto both together, which is what
// outputOf's index lookup relies on.
struct Probe {
    std::vector<wl_output*> proxies;
    std::vector<WaylandOutput> outputs;
};

// What the probe knows of the output a proxy stands for.
WaylandOutput& outputOf(void* data, wl_output* proxy)
{
    auto* probe = static_cast<Probe*>(data);
    // A proxy gets its listener only after it is pushed, so each event's proxy is in the list.
    const auto at = std::find(probe->proxies.begin(), probe->proxies.end(), proxy) - probe->proxies.begin();
    return probe->outputs[std::size_t(at)];
}

void onGeometry(void* data, wl_output* proxy, int32_t x, int32_t y, int32_t, int32_t, int32_t, const char*, const char*,
                int32_t)
{
    outputOf(data, proxy).position = QPoint(x, y);
}

void onMode(void* data, wl_output* proxy, uint32_t flags, int32_t width, int32_t height, int32_t)
{
    // Only the current mode counts; without the flag, whichever mode the output announced last
    // would win.
    if (flags & WL_OUTPUT_MODE_CURRENT)
        outputOf(data, proxy).modeSize = QSize(width, height);
}

void onDone(void*, wl_output*)
{
}

void onScale(void* data, wl_output* proxy, int32_t factor)
{
    outputOf(data, proxy).scale = factor;
}

const wl_output_listener& outputListener()
{
    static const wl_output_listener listener = [] {
        wl_output_listener l;
        // Zeroed so any event slot not set below is null rather than indeterminate.
        std::memset(&l, 0, sizeof l);
        l.geometry = onGeometry;
        l.mode = onMode;
        l.done = onDone;
        l.scale = onScale;
        return l;
    }();
    return listener;
}

void onGlobal(void* data, wl_registry* registry, uint32_t name, const char* interface, uint32_t version)
{
    // Every other global is ignored and left unbound.
    if (std::strcmp(interface, wl_output_interface.name) != 0)
        return;
    auto* probe = static_cast<Probe*>(data);
    // version 2 has the scale; later versions add events this probe does not listen to
    auto* proxy =
        static_cast<wl_output*>(wl_registry_bind(registry, name, &wl_output_interface, std::min(version, 2u)));
    probe->proxies.push_back(proxy);
    probe->outputs.emplace_back();
    wl_output_add_listener(proxy, &outputListener(), probe);
}

void onGlobalRemove(void*, wl_registry*, uint32_t)
{
}

} // namespace

std::vector<WaylandOutput> waylandOutputs()
{
    // without WAYLAND_DISPLAY, libwayland would try "wayland-0": not this session's
    const char* socket = std::getenv("WAYLAND_DISPLAY");
    if (!socket || !*socket)
        return {};
    wl_display* display = wl_display_connect(nullptr);
    if (!display)
        return {};
    Probe probe;
    static const wl_registry_listener registryListener = {onGlobal, onGlobalRemove};
    wl_registry* registry = wl_display_get_registry(display);
    wl_registry_add_listener(registry, &registryListener, &probe);
    // the first round trip lists the globals, the second brings each output's state
    const bool answered = wl_display_roundtrip(display) >= 0 && wl_display_roundtrip(display) >= 0;
    // The output proxies and the registry are destroyed before the display they belong to is
    // disconnected.
    for (wl_output* proxy : probe.proxies)
        wl_output_destroy(proxy);
    wl_registry_destroy(registry);
    wl_display_disconnect(display);
    // An output that sent no events keeps position (0,0), an empty mode and scale 1.
    return answered ? probe.outputs : std::vector<WaylandOutput>();
}

QString scaledScreen(QPoint position, QSize size, const std::vector<WaylandOutput>& outputs)
{
    for (const WaylandOutput& output : outputs) {
        // The first output at that position with a known mode decides the answer.
        if (output.position != position || output.modeSize.isEmpty())
            continue;
        // an output turned a quarter shows the desktop's width on its mode's height
        if (output.modeSize == size || output.modeSize.transposed() == size)
            return {};
        return QStringLiteral(
                   "the desktop scales it (%1 x %2 shown on %3 x %4 pixels, scale %5), so the picture would not be "
                   "1:1 for the mixer; set that screen's scale to 100 % in the desktop's display settings")
            .arg(size.width())
            .arg(size.height())
            .arg(output.modeSize.width())
            .arg(output.modeSize.height())
            .arg(output.scale);
    }
    // No output lies at that position: nothing to say, as for a screen shown 1:1.
    return {};
}

} // namespace quorvel::overlay
