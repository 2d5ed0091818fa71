#pragma once
// Forward declarations of the kit's classes, for headers that only pass them around.

namespace kit {
class ActivityIndicator;
class AlertAction;
class AlertController;
class BarButtonItem;
class Button;
class Control;
class Hud;
class ImagePickerController;
class ImagePickerDelegate;
class NavigationController;
class View;
class ViewController;
class Window;
} // namespace kit
