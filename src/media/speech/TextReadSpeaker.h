#pragma once
// Read-aloud of the open text book. Page mode ("tr_speakType" 0) speaks the page on screen
// with the spoken sentence marked and turns the page when it is done (both columns first on a
// two-column page); the reader starts it again on every new page. Chapter mode speaks whole
// chapters from their text, fetched here and kept three chapters ahead, whatever the screen
// shows. The book and chapter go to the desktop's now-playing information, whose media keys
// pause, resume, skip and stop.
//
// A chapter is spoken as its title, a new line and its text. Where it starts inside a chapter
// (the page on screen) is counted in visible characters, not white space, because the typeset
// pages prepare paragraphs differently from the spoken text: so the first sentence spoken is
// the one at the top of that page, and every position reported is one in the spoken text.
//
// Main thread only.

#include "engine/records/QueryRecords.h"
#include "media/speech/LCSpeakManager.h"
#include "reader/controllers/ReaderSpeaker.h"

#include <QObject>
#include <QPointer>

#include <map>

class TextReadVC3;
namespace av {
class MprisService;
}

class TextReadSpeaker final : public QObject,
                              public ReaderSpeaker,
                              public LCSpeakDelegate,
                              public LPNetWorkDelegate
{
    Q_OBJECT
public:
    // The chapter text spoken: title, new line, two full-width spaces, text.
    static QString chapterText(const QString &title, const QString &text);
    // Where, in text, the given number of visible (non-white-space) characters have passed and
    // the next visible one stands; 0 when text has no more than that many.
    static qint64 offsetAfterVisible(const QString &text, qint64 visible);

    explicit TextReadSpeaker(LCSpeakManager *manager = nullptr);
    ~TextReadSpeaker() override;

    // ReaderSpeaker
    void setReader(TextReadVC3 *reader) override;
    void beginSpeak() override;
    void stopSpeak() override;
    fnd::Value getSpeakingRecord() override;

    // location: visible characters of the chapter to pass before speaking.
    void speakByChapterIndex(qint64 index, qint64 location);
    void loadMoreChapter();
    // Media keys: the next (forward) or previous page or chapter.
    void speakNextItem(bool forward);
    // A remote command (the players' 100 play ... 105 previous) while this speaker reads.
    void remoteControl(int command);

    // LCSpeakDelegate
    void speakDelegateComplete() override;
    void speakDelegateTimerUpdate(const QString &text) override;
    void speakDelegateTimerStop() override;

    // A chapter's text arrived.
    void lpNetWorkDelegateQueryFinish(const fnd::Value &response, const fnd::Dict &config,
                                      const fnd::Dict &userInfo) override;

    TextReadVC3 *reader() const;
    const std::map<qint64, QString> &dicContentByIndex() const { return m_dicContentByIndex; }
    qint64 waitSpeakIndex() const { return m_waitSpeakIndex; }
    qint64 speakingIndex() const { return m_speakingIndex; }
    qint64 speakingSubStrOffset() const { return m_speakingSubStrOffset; }
    qint64 speakingOriStrLength() const { return m_speakingOriStrLength; }

private:
    bool pageMode() const;
    void queryChapter(qint64 index);
    void setNowPlaying(qint64 chapter);
    fnd::Array catalog() const;

    LCSpeakManager &m_manager;
    QPointer<TextReadVC3> m_reader;
    std::map<qint64, QString> m_dicContentByIndex;
    qint64 m_waitSpeakIndex = 0;
    qint64 m_waitSpeakLocation = 0;
    qint64 m_speakingIndex = 0;
    qint64 m_speakingOriStrLength = 0;
    qint64 m_speakingSubStrOffset = 0;
    av::MprisService *nowPlaying() const;
};
