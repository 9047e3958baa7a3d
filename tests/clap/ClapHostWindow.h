#pragma once

// A window of a CLAP host's own on the X display, for the plug-in's editor to sit in.

#include <X11/Xlib.h>

#include <initializer_list>

namespace korvalith::test
{
/** A connection to the test's X display and a mapped window of the host's, for the editor. */
struct HostWindow
{
    HostWindow()
    {
        display = XOpenDisplay (nullptr);

        if (display == nullptr)
            return;

        // A bare X server has not made the window-manager atoms the plug-in's windows refer to;
        // this connection, open throughout, makes them (as tools/x11/BareDisplaySupport.h does
        // for the programs built on the framework).
        for (const auto* name : { "WM_PROTOCOLS", "WM_TAKE_FOCUS", "WM_DELETE_WINDOW", "_NET_WM_PING", "WM_CHANGE_STATE", "WM_STATE", "_NET_WM_WINDOW_TYPE", "_NET_WM_WINDOW_TYPE_NORMAL", "_NET_WM_STATE", "_NET_WM_STATE_HIDDEN", "_NET_WM_STATE_SKIP_TASKBAR", "_MOTIF_WM_HINTS", "_NET_WM_ALLOWED_ACTIONS" })
            XInternAtom (display, name, False);
        XSync (display, False);

        const auto screen = DefaultScreen (display);
        window = XCreateSimpleWindow (display, RootWindow (display, screen), 0, 0, 840, 426, 0, 0, BlackPixel (display, screen));
        XMapWindow (display, window);
        XSync (display, False);
    }

    ~HostWindow()
    {
        if (display == nullptr)
            return;

        XDestroyWindow (display, window);
        XCloseDisplay (display);
    }

    HostWindow (const HostWindow&) = delete;
    HostWindow& operator= (const HostWindow&) = delete;

    Display* display = nullptr;
    Window window = 0;
};
} // namespace korvalith::test
