#include "ui/toolbox/LCInterfaceTool.h"

// Each area lives in a file of its own (LCInterfaceTool_<area>.cpp); this file holds only
// the singleton.

LCInterfaceTool &LCInterfaceTool::sharedInstance()
{
    static LCInterfaceTool *tool = new LCInterfaceTool;
    return *tool;
}
