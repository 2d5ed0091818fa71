/*
 * Paints the view in the app's background colour after the base's own viewDidLoad().
 */
#include "ui/bases/LCViewControllerBase.h"

#include "ui/bases/UiServices.h"
#include "core/device/LCDeviceInfoManager.h"

void LCViewControllerBase::viewDidLoad()
{
    ui::LCScreenBase<kit::ViewController>::viewDidLoad();
    view()->setBackgroundColor(ui::UiServices::current().device->backGroundColor().current());
}
