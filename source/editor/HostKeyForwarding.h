#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace korvalith
{
/** Hands a key the editor does not use on to the host's window.

    Once a click gave the editor's window the keyboard focus, the windowing system sends every key
    to it, and the framework drops the ones nothing in the editor used. This sends such a key
    (pressed and released) to the top-level window that holds the editor's window, which is the
    host's, so its shortcuts (the transport, its own undo) still work. Nothing is sent when the
    editor's window is a top-level window itself (no host holds it) or when the key has no key on
    the keyboard. Returns whether the key was sent.
*/
bool forwardKeyToHostWindow (const juce::ComponentPeer& editorWindow, const juce::KeyPress& key);

/** The X key symbol of a key as the framework reports it, or 0 for none. */
unsigned long keySymbolFor (const juce::KeyPress& key) noexcept;
} // namespace korvalith
