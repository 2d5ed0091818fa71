#include "app/readerui_wiring.h"

#include "media/speech/ReadAloud.h"
#include "platform/av/mpris_service.h"

#include "reader/controllers/ReaderServices.h"
#include "reader/typesetting/LCFontManager.h"
#include "readerui/lists/LCFontDownloader.h"
#include "readerui/toolbar/TextReaderChrome.h"
#include "readerui/toolbar/ToolBarCreator.h"

void wireReaderChrome()
{
    ReaderServices services = ReaderServices::current();
    services.bars = &readerui::ToolBarCreator::sharedInstance();
    services.textChrome = &readerui::TextReaderChrome::sharedInstance();
    ReaderServices::install(services);
    LCFontManager &fonts = LCFontManager::sharedInstance();
    fonts.setDownloaderFactory(readerui::fontDownloaderFactory(fonts));
}

void wireReadAloud()
{
    // Read-aloud shows on the desktop as a player of its own, beside the audio books'.
    static auto *nowPlaying =
        new av::MprisService(QStringLiteral("quorvel.readaloud"), QStringLiteral("Quorvel 朗读"));
    installReadAloud(nowPlaying);
}
