#pragma once

#include "Korvalith_ParameterAttachment.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <initializer_list>
#include <utility>
#include <vector>

namespace korvalith
{
/** The base of every bound widget's listener interface, which adds the one notification. */
class Korvalith_WidgetListener
{
public:
    virtual ~Korvalith_WidgetListener() = default;
};

/** What every widget bound to host parameters shares: it is a framework component (of
    ComponentType) and a Korvalith_ParameterListener, in that order; it keeps a list of its own
    listeners (of ListenerType, an interface with one notification taking the widget); and it
    ends every gesture it leaves open when it stops showing.

    A widget holds its Korvalith_ParameterAttachment members itself and hands them to bindTo()
    as the last step of its constructor, so that it shows the current values at once. An
    attachment ends its open gestures when it is destroyed, so a widget deleted in the middle of
    a drag leaves no gesture open either.
*/
template <typename ComponentType, typename ListenerType>
class Korvalith_BoundWidget : public ComponentType, public Korvalith_ParameterListener
{
public:
    void addListener (ListenerType* listener) { listeners.add (listener); }
    void removeListener (ListenerType* listener) { listeners.remove (listener); }

    void visibilityChanged() override
    {
        ComponentType::visibilityChanged();
        endGesturesUnlessShowing();
    }

    void parentHierarchyChanged() override
    {
        ComponentType::parentHierarchyChanged();
        endGesturesUnlessShowing();
    }

protected:
    template <typename... ComponentArguments>
    explicit Korvalith_BoundWidget (ComponentArguments&&... componentArguments) :
        ComponentType (std::forward<ComponentArguments> (componentArguments)...)
    {
    }

    /** Registers the widget as the listener of its attachments, each of which at once delivers
        its parameter's current value.
    */
    void bindTo (std::initializer_list<Korvalith_ParameterAttachment*> widgetAttachments)
    {
        attachments.assign (widgetAttachments.begin(), widgetAttachments.end());

        for (auto* attachment : attachments)
            attachment->setListener (this);
    }

    /** Calls one notification of every listener with the widget; stops when a listener
        deletes the widget.
    */
    template <typename Widget>
    void notifyListeners (void (ListenerType::*notification) (Widget*))
    {
        auto* widget = static_cast<Widget*> (this);
        juce::Component::BailOutChecker checker (widget);
        listeners.callChecked (checker, [widget, notification] (ListenerType& l)
                               { (l.*notification) (widget); });
    }

private:
    void endGesturesUnlessShowing()
    {
        // Hidden or taken off the window in the middle of a drag, the widget may never hear
        // its mouse go up.
        if (! this->isShowing())
            for (auto* attachment : attachments)
                attachment->endOpenGestures();
    }

    juce::ListenerList<ListenerType> listeners;
    std::vector<Korvalith_ParameterAttachment*> attachments;
};
} // namespace korvalith
