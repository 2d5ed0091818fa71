/*
 * Creates the shared speech manager and registers the speaker, the bar and the text view's
 * selection reading with the reader. Remote commands and a lost sound output then reach that same
 * manager, so installation comes first.
 */
#include "media/speech/ReadAloud.h"

#include "media/speech/LCSpeakManager.h"
#include "media/speech/TextReadSpeakBar.h"
#include "media/speech/TextReadSpeaker.h"
#include "reader/containers/TextReadTV.h"
#include "reader/controllers/ReaderServices.h"
#include "reader/controllers/TextReadVC3.h"

void installReadAloud(std::function<av::MprisService *()> nowPlaying)
{
    SpeechServices services;
    services.nowPlaying = std::move(nowPlaying);
    LCSpeakManager::setShared(new LCSpeakManager(services));
    // Starts from the services already installed, so entries other than the two set here are kept.
    ReaderServices reader = ReaderServices::current();
    reader.makeSpeaker = [] { return std::make_unique<TextReadSpeaker>(); };
    reader.makeSpeakBar = [](ReadVCBase2 *r) -> kit::View * {
        return TextReadSpeakBar::initWithReaderVC(r);
    };
    ReaderServices::install(reader);
    TextReadTV::speakSimpleStr() = [](const QString &text) {
        LCSpeakManager::sharedInstance().speakSimpleStr(text);
    };
}

bool readAloudRemoteControl(int command)
{
    auto *speaker = dynamic_cast<TextReadSpeaker *>(LCSpeakManager::sharedInstance().delegate());
    // The cast is null without a delegate and also when the delegate is of another kind.
    if (!speaker) return false;
    speaker->remoteControl(command);
    return true;
}

void readAloudOutputGone()
{
    LCSpeakManager &manager = LCSpeakManager::sharedInstance();
    if (manager.isSpeaking()) manager.pause();
}
