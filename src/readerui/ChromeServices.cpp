/*
 * Hands out one process-wide ChromeHooks object, constructed on the first call.
 */
#include "readerui/ChromeServices.h"

namespace readerui {

ChromeHooks &chromeHooks()
{
    static ChromeHooks hooks;
    return hooks;
}

} // namespace readerui
