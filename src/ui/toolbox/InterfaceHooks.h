#pragma once
// What the layers below the screens ask of the interface, installed once at start-up by the
// app (and by tests that check it): the device traits from the kit's device profile, the
// engine's HUDs and alerts (InterfaceToolHud) and whether the desktop opens an address (the
// source store's "needApp" condition). Without them those layers show nothing and see the
// default phone.

namespace ui {

void installInterfaceHooks();

} // namespace ui
