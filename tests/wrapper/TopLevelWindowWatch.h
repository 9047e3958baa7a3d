#pragma once

// The top-level windows that programs make and destroy on an X display, for the tests that need
// the display to themselves.

namespace korvalith::test
{
/** Watches the display that DISPLAY names for top-level windows being made or destroyed, by any
    program. Each of them reaches every framework client on that display: the framework's
    message thread listens for them on the root window. Without a display it watches nothing.
*/
class TopLevelWindowWatch
{
public:
    TopLevelWindowWatch();
    ~TopLevelWindowWatch();

    bool isWatching() const noexcept { return display != nullptr; }

    /** How many top-level windows were made or destroyed since the watch began or the last call. */
    int takeChanges();

    TopLevelWindowWatch (const TopLevelWindowWatch&) = delete;
    TopLevelWindowWatch& operator= (const TopLevelWindowWatch&) = delete;

private:
    void* display = nullptr; // the X connection, kept out of this header with Xlib's macros
};
} // namespace korvalith::test
