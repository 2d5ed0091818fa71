#pragma once
// What the text reader uses of read-aloud: the speaker that reads its pages or chapters.
// The speech layer implements it and the app installs a maker (ReaderServices::makeSpeaker);
// without one the reader cannot read aloud. Main thread only.

#include "platform/foundation/value.h"

class TextReadVC3;

class ReaderSpeaker
{
public:
    virtual ~ReaderSpeaker() = default;
    // The reader it reads for (nullptr forgets it).
    virtual void setReader(TextReadVC3 *reader) = 0;
    // Reads from the page on screen ("tr_speakType" 0: that page; else chapter by chapter).
    virtual void beginSpeak() = 0;
    // Stops, forgets the reader and gives the speech engine back.
    virtual void stopSpeak() = 0;
    // The reading record (chapter and progress, ReadingRecord::at) of the text being spoken,
    // or nil.
    virtual fnd::Value getSpeakingRecord() = 0;
};
