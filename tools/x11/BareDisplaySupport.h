#pragma once

#include <juce_core/juce_core.h>

#include <dlfcn.h>

namespace korvalith
{
/** A bare X server (Xvfb without a window manager) has not created the window-manager atoms
    that the framework's windows refer to; this creates them once, from a connection that stays
    open so the server does not forget them.
*/
inline void createWindowManagerAtoms()
{
    static const bool done = []
    {
        auto* x11 = dlopen ("libX11.so.6", RTLD_LAZY | RTLD_LOCAL);

        if (x11 == nullptr)
            return false;

        using OpenDisplay = void* (*) (const char*);
        using InternAtom = unsigned long (*) (void*, const char*, int);
        using ErrorHandler = int (*) (void*, void*);
        using SetErrorHandler = ErrorHandler (*) (ErrorHandler);

        // As a host does: an X error about a window that has just gone (another program's, on a
        // shared display) is ignored instead of ending the process.
        if (auto setErrorHandler = (SetErrorHandler) dlsym (x11, "XSetErrorHandler"))
            setErrorHandler ([] (void*, void*)
                             { return 0; });

        auto openDisplay = (OpenDisplay) dlsym (x11, "XOpenDisplay");
        auto internAtom = (InternAtom) dlsym (x11, "XInternAtom");

        if (openDisplay == nullptr || internAtom == nullptr)
            return false;

        // Kept for the life of the process (and reachable, so leak checkers see it as kept).
        static void* display = nullptr;
        display = openDisplay (nullptr);

        if (display == nullptr)
            return false;

        for (auto* name : { "WM_PROTOCOLS", "WM_TAKE_FOCUS", "WM_DELETE_WINDOW", "_NET_WM_PING", "WM_CHANGE_STATE", "WM_STATE", "_NET_WM_WINDOW_TYPE", "_NET_WM_WINDOW_TYPE_NORMAL", "_NET_WM_STATE", "_NET_WM_STATE_HIDDEN", "_NET_WM_STATE_SKIP_TASKBAR", "_MOTIF_WM_HINTS", "_NET_WM_ALLOWED_ACTIONS" })
            internAtom (display, name, 0);

        return true;
    }();

    juce::ignoreUnused (done);
}
} // namespace korvalith
