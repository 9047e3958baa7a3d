// The framework's X11 declarations: its display connection and the Xlib functions it loaded.
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1

#include "HostKeyForwarding.h"

#include <dlfcn.h>

#include <array>
#include <utility>

namespace korvalith
{
namespace
{
    // Xlib's names of the key event types; the framework's headers undefine KeyPress, which its
    // key class is called too.
    constexpr int keyPressEvent = 2;
    constexpr int keyReleaseEvent = KeyRelease;

    /** The key events this sent to a host window and has not seen come back yet: for each, its
        key code. They all carry the same time, CurrentTime, which no key the X server reports
        does.
    */
    class SentKeys
    {
    public:
        void add (unsigned int keycode) noexcept
        {
            codes[next] = keycode;
            next = (next + 1) % codes.size();
        }

        /** Whether an event is one of those sent here, come back; it is forgotten if so. */
        bool takeReturned (const XKeyEvent& event) noexcept
        {
            if (! event.send_event || event.time != CurrentTime || event.keycode == 0)
                return false;

            for (auto& code : codes)
            {
                if (code == event.keycode)
                {
                    code = 0;
                    return true;
                }
            }

            return false;
        }

    private:
        std::array<unsigned int, 32> codes {};
        std::size_t next = 0;
    };

    /** Keeps the events this sent out of the framework's event queue when a host sends them back.

        Xlib turns each event it reads from the server into an XEvent with a converter that a
        library may replace for its display (XESetWireToEvent, Xlib's hook for extensions). The
        converter for key events here calls the one it replaced, then drops an event that is one
        of the sent ones come back. Only the framework's display gets it, and only this module's
        framework reads that display, so the converter is never called once the module is gone.
        One display at a time: the framework has one.
        The display's lock guards all of it: Xlib holds it while it converts events, and this
        holds it while it sends them.
    */
    class ReturnedKeyFilter
    {
    public:
        using Converter = Bool (*) (Display*, XEvent*, void*);

        static ReturnedKeyFilter& get()
        {
            static ReturnedKeyFilter filter;
            return filter;
        }

        /** Puts the converters in place on a display, unless they are there already. Asked
            each time (it is a local call): a display the framework opened later may have the
            address of one it closed.
        */
        bool installOn (Display* display)
        {
            if (setConverter == nullptr || display == nullptr)
                return false;

            for (auto type : { keyPressEvent, keyReleaseEvent })
            {
                // Put in place again where it is already, the converter replaced then is still
                // the one to call.
                if (const auto replaced = setConverter (display, type, &convert); replaced != &convert)
                    previous[slotFor (type)] = replaced;
            }

            return true;
        }

        SentKeys sent;

    private:
        ReturnedKeyFilter()
        {
            // From the library the framework loaded; the module keeps no link to it of its own.
            if (auto* library = dlopen ("libX11.so.6", RTLD_LAZY | RTLD_LOCAL))
                setConverter = reinterpret_cast<SetConverter> (dlsym (library, "XESetWireToEvent"));
        }

        static std::size_t slotFor (int type) noexcept { return type == keyPressEvent ? 0 : 1; }

        static Bool convert (Display* display, XEvent* event, void* wire)
        {
            auto& filter = get();

            // The first byte of an event on the wire is its type, with the bit for sent events.
            const auto type = *static_cast<const unsigned char*> (wire) & 0x7f;
            const auto converter = filter.previous[slotFor (type)];

            if (converter == nullptr || ! converter (display, event, wire))
                return False;

            return filter.sent.takeReturned (event->xkey) ? False : True;
        }

        using SetConverter = Converter (*) (Display*, int, Converter);
        SetConverter setConverter = nullptr;
        std::array<Converter, 2> previous {};
    };

    bool hasProperty (Display* display, Window window, Atom property)
    {
        auto* x = juce::X11Symbols::getInstance();
        Atom type = None;
        int format = 0;
        unsigned long count = 0, remaining = 0;
        unsigned char* data = nullptr;

        const auto result = x->xGetWindowProperty (display, window, property, 0, 0, False, AnyPropertyType, &type, &format, &count, &remaining, &data);

        if (data != nullptr)
            x->xFree (data);

        return result == Success && type != None;
    }

    /** See findHostWindowFor; also gives the root. Called with the display locked. */
    Window hostWindowOf (Display* display, Window own, Window& root)
    {
        auto* x = juce::X11Symbols::getInstance();

        // Set on a top-level window by the window manager that manages it; absent where no
        // window manager ever ran.
        const auto wmState = x->xInternAtom (display, "WM_STATE", True);
        Window managed = 0;
        auto window = own;

        for (int depth = 0; depth < 64; ++depth)
        {
            Window parent = 0;
            Window* children = nullptr;
            unsigned int count = 0;

            if (x->xQueryTree (display, window, &root, &parent, &children, &count) == 0)
                return 0;

            if (children != nullptr)
                x->xFree (children);

            if (parent == root || parent == 0)
            {
                if (window == own)
                    return 0;

                return managed != 0 ? managed : window;
            }

            window = parent;

            if (managed == 0 && wmState != None && hasProperty (display, window, wmState))
                managed = window;
        }

        return 0;
    }

    /** The framework's display, or nullptr when there is none. */
    Display* frameworkDisplay()
    {
        auto* windowSystem = juce::XWindowSystem::getInstanceWithoutCreating();
        return windowSystem != nullptr && windowSystem->isX11Available() ? windowSystem->getDisplay() : nullptr;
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

unsigned long findHostWindowFor (unsigned long window)
{
    auto* display = frameworkDisplay();

    if (display == nullptr || window == 0)
        return 0;

    const juce::XWindowSystemUtilities::ScopedXLock lock;
    Window root = 0;
    return hostWindowOf (display, (Window) window, root);
}

bool forwardKeyToHostWindow (const juce::ComponentPeer& editorWindow, const juce::KeyPress& key)
{
    JUCE_ASSERT_MESSAGE_THREAD

    const auto symbol = keySymbolFor (key);
    const auto own = (Window) (juce::pointer_sized_uint) editorWindow.getNativeHandle();
    auto* display = frameworkDisplay();

    if (symbol == 0 || own == 0 || display == nullptr)
        return false;

    auto& filter = ReturnedKeyFilter::get();
    auto* x = juce::X11Symbols::getInstance();
    const juce::XWindowSystemUtilities::ScopedXLock lock;

    // Without the filter a host that sends keys back would have them bounce for ever.
    if (! filter.installOn (display))
        return false;

    Window root = 0;
    const auto host = hostWindowOf (display, own, root);
    const auto keycode = x->xKeysymToKeycode (display, (KeySym) symbol);

    if (host == 0 || keycode == 0)
        return false;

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

        filter.sent.add (code);
        return x->xSendEvent (display, host, True, type == keyPressEvent ? KeyPressMask : KeyReleaseMask, &event) != 0;
    };

    // The modifiers go as keys of their own too, around the key: a receiver may follow the
    // modifier keys rather than the state each event carries.
    juce::Array<KeyCode> modifiers;

    for (const auto& [held, modifierSymbol] : { std::pair { mods.isShiftDown(), (KeySym) 0xffe1 }, // Shift_L
                                                std::pair { mods.isCtrlDown(), (KeySym) 0xffe3 },  // Control_L
                                                std::pair { mods.isAltDown(), (KeySym) 0xffe9 } }) // Alt_L
        if (held)
            if (const auto code = x->xKeysymToKeycode (display, modifierSymbol); code != 0)
                modifiers.add (code);

    auto sent = true;

    for (auto code : modifiers)
        sent = send (keyPressEvent, code) && sent;

    sent = send (keyPressEvent, keycode) && sent;
    sent = send (keyReleaseEvent, keycode) && sent;

    for (int i = modifiers.size(); --i >= 0;)
        sent = send (keyReleaseEvent, modifiers.getUnchecked (i)) && sent;

    x->xFlush (display);
    return sent;
}
} // namespace korvalith
