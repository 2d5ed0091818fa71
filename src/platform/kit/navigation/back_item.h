#pragma once
// A bar item that stands for going back with an action of the screen's own (an editor that
// asks before it leaves, a wrapper that dismisses): the bar shows it as its own back button,
// the chevron and the short title of the screen below, or the item's title when there is no
// such screen or its title is long, and a tap runs the action. One look for every way back.
//
// Main thread only.

#include "platform/kit/navigation/navigation_bar.h"

namespace kit {

BarButtonItem *backBarButtonItem(const QString &title, BarButtonItem::Action action);
// Whether the item was made by backBarButtonItem.
bool isBackBarButtonItem(const BarButtonItem *item);

} // namespace kit
