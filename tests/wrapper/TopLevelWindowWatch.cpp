/*
 * Counts the top-level windows made or destroyed on an X display, from the events selected on its
 * root window.
 */
#include "TopLevelWindowWatch.h"

#include <X11/Xlib.h>

namespace korvalith::test
{
TopLevelWindowWatch::TopLevelWindowWatch()
{
    auto* connection = XOpenDisplay (nullptr);

    if (connection == nullptr)
        return;

    XSelectInput (connection, XDefaultRootWindow (connection), SubstructureNotifyMask);
    // Waits until the server has handled the selection, so windows made after construction are
    // counted.
    XSync (connection, False);
    display = connection;
}

TopLevelWindowWatch::~TopLevelWindowWatch()
{
    if (display != nullptr)
        XCloseDisplay (static_cast<Display*> (display));
}

int TopLevelWindowWatch::takeChanges()
{
    if (display == nullptr)
        return 0;

    auto* connection = static_cast<Display*> (display);
    XSync (connection, False); // every event the server has sent so far is now queued here
    int changes = 0;

    while (XPending (connection) > 0)
    {
        XEvent event;
        XNextEvent (connection, &event);

        // The mask also reports maps, moves and the like, which are dequeued but not counted.
        if (event.type == CreateNotify || event.type == DestroyNotify)
            ++changes;
    }

    return changes;
}
} // namespace korvalith::test
