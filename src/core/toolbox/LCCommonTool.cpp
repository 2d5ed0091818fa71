#include "core/toolbox/LCCommonTool.h"

// Each half of the toolbox lives in a file of its own (LCCommonTool_<area>.cpp); this file
// holds only the singleton.

LCCommonTool &LCCommonTool::sharedInstance()
{
    static LCCommonTool *tool = new LCCommonTool;
    return *tool;
}

LCCommonTool::LCCommonTool() = default;
