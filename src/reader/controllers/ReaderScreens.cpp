#include "reader/controllers/ReaderScreens.h"

#include "platform/kit/navigation/registry.h"
#include "reader/controllers/TextReadVC3.h"

void registerReaderScreens()
{
    kit::Registry &registry = kit::Registry::shared();
    registry.registerController<TextReadVC3>(QStringLiteral("TextReadVC3"));
    for (const char *method :
         {"onReloadContentEvent", "onSearchContentEvent", "onFilterContentEvent"})
        registry.registerMethod(QStringLiteral("TextReadVC3"), QString::fromLatin1(method));
}
