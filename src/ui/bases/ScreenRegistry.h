#pragma once
// Registers the screens of this layer that data may open by class name
// ("LCTextViewController" for the editor's help, "LCSettingVCBase"). The app calls it at start.

namespace ui {

void registerScreens();

} // namespace ui
