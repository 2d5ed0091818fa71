/*
 * Registers the chrome singletons and the font downloader with the reader layer, and gives
 * read-aloud a way to reach the delegate's now-playing entry.
 */
#include "app/readerui_wiring.h"

#include "media/speech/ReadAloud.h"
#include "app/AppDelegate.h"

#include "reader/controllers/ReaderServices.h"
#include "reader/typesetting/LCFontManager.h"
#include "readerui/lists/LCFontDownloader.h"
#include "readerui/toolbar/TextReaderChrome.h"
#include "readerui/toolbar/ToolBarCreator.h"

void wireReaderChrome()
{
    // Starts from the services already installed and changes two fields, so the others survive the
    // install below.
    ReaderServices services = ReaderServices::current();
    services.bars = &readerui::ToolBarCreator::sharedInstance();
    services.textChrome = &readerui::TextReaderChrome::sharedInstance();
    ReaderServices::install(services);
    LCFontManager &fonts = LCFontManager::sharedInstance();
    fonts.setDownloaderFactory(readerui::fontDownloaderFactory(fonts));
}

// The lambda keeps a reference, so delegate must outlive read-aloud's use of it.
void wireReadAloud(AppDelegate &delegate)
{
    // Read-aloud and the audio books share the one now-playing entry: only one of them plays.
    installReadAloud([&delegate] { return delegate.nowPlaying(); });
}
