#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace korvalith
{
/** Hands a key the editor does not use on to the host's window.

    Once a click gave the editor's window the keyboard focus, the windowing system sends every key
    to it, and the framework drops the ones nothing in the editor used. This sends such a key
    (pressed and released) to the host's window that holds the editor's window, so that its
    shortcuts (the transport, its own undo) still work: the nearest window above the editor's
    that the window manager manages (it carries WM_STATE), else, without a window manager, the
    top-level window that holds it. A frame the window manager put around that window is never
    the target.

    A host may hand a key it does not bind back to the plug-in's window; the events this sent are
    recognised when they come back (sent by a client, with the time and key of one sent here) and
    never reach the editor again, so a key goes to the host once and does not bounce between the
    two. The framework's own display connection is used.

    Nothing is sent when there is no display, when the editor's window is a top-level window
    itself (no host holds it) or when the key has no key on the keyboard. Returns whether the key
    was sent. Message thread only.
*/
bool forwardKeyToHostWindow (const juce::ComponentPeer& editorWindow, const juce::KeyPress& key);

/** The window forwardKeyToHostWindow sends keys to for a window, or 0 for none. */
unsigned long findHostWindowFor (unsigned long window);

/** The X key symbol of a key as the framework reports it, or 0 for none. */
unsigned long keySymbolFor (const juce::KeyPress& key) noexcept;
} // namespace korvalith
