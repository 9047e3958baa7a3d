#include "HostKeyForwarding.h"

#include <X11/Xlib.h>
#include <dlfcn.h>

#include <utility>

// Xlib names its event types as macros that the framework's key class would collide with.
namespace
{
constexpr int xKeyPressEvent = KeyPress;
constexpr int xKeyReleaseEvent = KeyRelease;
} // namespace
#undef KeyPress
#undef KeyRelease

namespace korvalith
{
namespace
{
    /** The few Xlib functions this needs, from the library the framework loads itself; the
        module keeps no link to it of its own.
    */
    struct Xlib
    {
        Xlib()
        {
            handle = dlopen ("libX11.so.6", RTLD_LAZY | RTLD_LOCAL);

            if (handle == nullptr)
                return;

            openDisplay = reinterpret_cast<decltype (openDisplay)> (dlsym (handle, "XOpenDisplay"));
            closeDisplay = reinterpret_cast<decltype (closeDisplay)> (dlsym (handle, "XCloseDisplay"));
            queryTree = reinterpret_cast<decltype (queryTree)> (dlsym (handle, "XQueryTree"));
            freeData = reinterpret_cast<decltype (freeData)> (dlsym (handle, "XFree"));
            keysymToKeycode = reinterpret_cast<decltype (keysymToKeycode)> (dlsym (handle, "XKeysymToKeycode"));
            sendEvent = reinterpret_cast<decltype (sendEvent)> (dlsym (handle, "XSendEvent"));
            flush = reinterpret_cast<decltype (flush)> (dlsym (handle, "XFlush"));
        }

        ~Xlib()
        {
            if (handle != nullptr)
                dlclose (handle);
        }

        bool isUsable() const noexcept
        {
            return openDisplay != nullptr && closeDisplay != nullptr && queryTree != nullptr && freeData != nullptr
                && keysymToKeycode != nullptr && sendEvent != nullptr && flush != nullptr;
        }

        void* handle = nullptr;
        Display* (*openDisplay) (const char*) = nullptr;
        int (*closeDisplay) (Display*) = nullptr;
        Status (*queryTree) (Display*, Window, Window*, Window*, Window**, unsigned int*) = nullptr;
        int (*freeData) (void*) = nullptr;
        KeyCode (*keysymToKeycode) (Display*, KeySym) = nullptr;
        Status (*sendEvent) (Display*, Window, Bool, long, XEvent*) = nullptr;
        int (*flush) (Display*) = nullptr;

        JUCE_DECLARE_NON_COPYABLE (Xlib)
    };

    /** The top-level window that holds a window, and the root, or 0 where the tree cannot be read. */
    Window topLevelOf (const Xlib& x, Display* display, Window window, Window& root)
    {
        for (int depth = 0; depth < 64; ++depth)
        {
            Window parent = 0;
            Window* children = nullptr;
            unsigned int count = 0;

            if (x.queryTree (display, window, &root, &parent, &children, &count) == 0)
                return 0;

            if (children != nullptr)
                x.freeData (children);

            if (parent == root || parent == 0)
                return window;

            window = parent;
        }

        return 0;
    }
} // namespace

unsigned long keySymbolFor (const juce::KeyPress& key) noexcept
{
    const auto code = key.getKeyCode();

    if (code <= 0)
        return 0;

    // Arrows, page keys, Home, End, Insert, Delete and the function keys carry the low byte of
    // their key symbol with the framework's mark for such keys on this platform.
    constexpr int extendedKey = 0x10000000;

    if ((code & extendedKey) != 0)
        return 0xff00ul | (unsigned long) (code & 0xff);

    // Tab, Return, Escape and Backspace carry their control character.
    if (code == juce::KeyPress::tabKey || code == juce::KeyPress::returnKey || code == juce::KeyPress::escapeKey
        || code == juce::KeyPress::backspaceKey)
        return 0xff00ul | (unsigned long) code;

    if (code < 0x20)
        return 0;

    // Characters: Latin-1 key symbols are their code points, the others are marked as Unicode.
    return code < 0x100 ? (unsigned long) code : 0x1000000ul | (unsigned long) code;
}

bool forwardKeyToHostWindow (const juce::ComponentPeer& editorWindow, const juce::KeyPress& key)
{
    const auto symbol = keySymbolFor (key);
    const auto own = (Window) (juce::pointer_sized_uint) editorWindow.getNativeHandle();

    if (symbol == 0 || own == 0)
        return false;

    static const Xlib x;

    if (! x.isUsable())
        return false;

    auto* display = x.openDisplay (nullptr);

    if (display == nullptr)
        return false;

    auto sent = false;
    Window root = 0;
    const auto host = topLevelOf (x, display, own, root);
    const auto keycode = x.keysymToKeycode (display, (KeySym) symbol);

    if (host != 0 && host != own && keycode != 0)
    {
        const auto mods = key.getModifiers();
        const auto state = (mods.isShiftDown() ? ShiftMask : 0u) | (mods.isCtrlDown() ? ControlMask : 0u) | (mods.isAltDown() ? Mod1Mask : 0u);

        const auto send = [&] (int type, KeyCode code)
        {
            XEvent event {};
            auto& k = event.xkey;
            k.type = type;
            k.display = display;
            k.window = host;
            k.root = root;
            k.subwindow = None;
            k.time = CurrentTime;
            k.x = k.y = k.x_root = k.y_root = 1;
            k.same_screen = True;
            k.keycode = code;
            k.state = state;
            return x.sendEvent (display, host, True, type == xKeyPressEvent ? KeyPressMask : KeyReleaseMask, &event) != 0;
        };

        // The modifiers go as keys of their own too, around the key: a receiver may follow the
        // modifier keys rather than the state each event carries.
        juce::Array<KeyCode> modifiers;

        for (const auto& [held, modifierSymbol] : { std::pair { mods.isShiftDown(), (KeySym) 0xffe1 }, // Shift_L
                                                    std::pair { mods.isCtrlDown(), (KeySym) 0xffe3 },  // Control_L
                                                    std::pair { mods.isAltDown(), (KeySym) 0xffe9 } }) // Alt_L
            if (held)
                if (const auto code = x.keysymToKeycode (display, modifierSymbol); code != 0)
                    modifiers.add (code);

        sent = true;

        for (auto code : modifiers)
            sent = send (xKeyPressEvent, code) && sent;

        sent = send (xKeyPressEvent, keycode) && sent;
        sent = send (xKeyReleaseEvent, keycode) && sent;

        for (int i = modifiers.size(); --i >= 0;)
            sent = send (xKeyReleaseEvent, modifiers.getUnchecked (i)) && sent;

        x.flush (display);
    }

    x.closeDisplay (display);
    return sent;
}
} // namespace korvalith
