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
    // The site's page and its login, for the action items of every kind of reader.
    for (const char *method : {"openOriginUrl", "openLoginUrl"})
        registry.registerMethod(QStringLiteral("ReadVCBase1"), QString::fromLatin1(method));
}
