#pragma once
// The plain screen base: a kit view controller with the shared screen behaviour and the
// app's background colour.

#include "platform/kit/navigation/view_controller.h"
#include "ui/bases/LCScreenBase.h"

class LCViewControllerBase : public ui::LCScreenBase<kit::ViewController>
{
    Q_OBJECT
    Q_PROPERTY(bool showNvBar READ showNvBar WRITE setShowNvBar)
    Q_PROPERTY(bool checkNvBar READ checkNvBar WRITE setCheckNvBar)
    Q_PROPERTY(QString cellClass READ cellClass WRITE setCellClass)

public:
    LCViewControllerBase() = default;
    static LCViewControllerBase *create() { return ui::createScreen<LCViewControllerBase>(); }

protected:
    void viewDidLoad() override;
};
