#include "ui/bases/LCViewControllerBase.h"

#include "ui/bases/UiServices.h"
#include "core/device/LCDeviceInfoManager.h"

void LCViewControllerBase::viewDidLoad()
{
    ui::LCScreenBase<kit::ViewController>::viewDidLoad();
    if (LCDeviceInfoManager *device = ui::UiServices::current().device)
        view()->setBackgroundColor(device->backGroundColor().current());
}
