#include "app/readerui_wiring.h"

#include "app/AppDelegate.h"
#include "reader/controllers/ReaderServices.h"
#include "readerui/toolbar/TextReaderChrome.h"
#include "readerui/toolbar/ToolBarCreator.h"


void wireReaderChrome(AppDelegate *delegate)
{
    ReaderServices services = ReaderServices::current();
    services.bars = &readerui::ToolBarCreator::sharedInstance();
    services.textChrome = &readerui::TextReaderChrome::sharedInstance();
    if (delegate) {
        services.activeAudioBook = [delegate] { return delegate->activeAudioBook(); };
        services.clearActiveAudioReader = [delegate] { delegate->clearActiveAudioReader(); };
    }
    ReaderServices::install(services);
}
