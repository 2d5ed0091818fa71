/*
 * Provides two table screens that differ in their default style and in their class name. The name
 * matters because createScreen() reads the per-class settings under it, so each needs its own
 * Q_OBJECT.
 */
#pragma once
// The table twins of the screen base: plain and grouped.

#include "ui/bases/TableScreenBase.h"

class LCTableViewControllerBase_Plain : public ui::TableScreenBase
{
    Q_OBJECT
    Q_PROPERTY(bool showNvBar READ showNvBar WRITE setShowNvBar)
    Q_PROPERTY(bool checkNvBar READ checkNvBar WRITE setCheckNvBar)
    Q_PROPERTY(QString cellClass READ cellClass WRITE setCellClass)

public:
    // The style is only a default: create() gets Plain, while a subclass may pass Grouped and
    // still be of this class.
    explicit LCTableViewControllerBase_Plain(kit::TableStyle style = kit::TableStyle::Plain)
        : TableScreenBase(style)
    {
    }
    static LCTableViewControllerBase_Plain *create()
    {
        return ui::createScreen<LCTableViewControllerBase_Plain>();
    }
};

class LCTableViewControllerBase_Group : public ui::TableScreenBase
{
    Q_OBJECT
    Q_PROPERTY(bool showNvBar READ showNvBar WRITE setShowNvBar)
    Q_PROPERTY(bool checkNvBar READ checkNvBar WRITE setCheckNvBar)
    Q_PROPERTY(QString cellClass READ cellClass WRITE setCellClass)

public:
    explicit LCTableViewControllerBase_Group(kit::TableStyle style = kit::TableStyle::Grouped)
        : TableScreenBase(style)
    {
    }
    // Makes the object without arguments, so the style is Grouped.
    static LCTableViewControllerBase_Group *create()
    {
        return ui::createScreen<LCTableViewControllerBase_Group>();
    }
};
