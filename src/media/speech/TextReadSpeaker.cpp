/*
 * Supplies the speech manager with the reader's text piece by piece; each completion callback asks
 * for the next piece. In page mode that is a column on screen, then a page turn. In chapter mode
 * it is a whole chapter from m_dicContentByIndex, or a query whose reply resumes the chapter being
 * waited for. m_speakingIndex and m_waitSpeakIndex tell these two states apart: when one is set,
 * the other is -1. Ending goes through the reader while there is one, and may delete this object.
 */
#include "media/speech/TextReadSpeaker.h"

#include "core/device/LCDeviceInfoManager.h"
#include "engine/records/ReadingRecord.h"
#include "engine/records/ScreenQuery.h"
#include "platform/av/mpris_service.h"
#include "platform/kit/controls/controls.h"
#include "reader/containers/ReaderChapterQuery.h"
#include "reader/containers/TextRPageContainer.h"
#include "reader/controllers/TextReadVC3.h"
#include "core/settings/LCSettingManager.h"
#include "reader/typesetting/PaibanManager.h"
#include "ui/bases/ServiceRef.h"
#include "ui/bases/UiServices.h"

#include <algorithm>

namespace {

// White space is left out, line breaks and full-width indents included, so a count taken from
// typeset pages can be applied to the raw chapter text, whose spacing may differ.
qint64 visibleCount(const QString &text)
{
    qint64 n = 0;
    for (QChar c : text)
        if (!c.isSpace()) ++n;
    return n;
}

} // namespace

// The title is part of the spoken text, so offsets and lengths taken from the result include it.
QString TextReadSpeaker::chapterText(const QString &title, const QString &text)
{
    return title + QStringLiteral("\n\u3000\u3000") + text;
}

// The index of the first visible character after the given number of them: in "a b c", 2 gives 4,
// the index of "c". A count that reaches the end gives 0, the same as the start.
qint64 TextReadSpeaker::offsetAfterVisible(const QString &text, qint64 visible)
{
    if (visible <= 0) return 0;
    qint64 seen = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i].isSpace()) continue;
        if (seen == visible) return i;
        ++seen;
    }
    return 0;
}

TextReadSpeaker::TextReadSpeaker(LCSpeakManager *manager)
    : m_manager(manager ? *manager : LCSpeakManager::sharedInstance())
{
}

void TextReadSpeaker::setReader(TextReadVC3 *reader)
{
    m_reader = reader;
}

TextReadVC3 *TextReadSpeaker::reader() const
{
    return m_reader;
}

TextReadSpeaker::~TextReadSpeaker()
{
    // Another speaker may have taken over as delegate since; it must not be removed.
    if (m_manager.delegate() == this) m_manager.setDelegate(nullptr);
}

// The setting is read on each call. Only 0 means page mode; other values read by chapter.
bool TextReadSpeaker::pageMode() const
{
    return ui::UiServices::current().settings->integerForKey(QStringLiteral("tr_speakType")) == 0;
}

// Empty without a reader, so an index check against its size fails for every chapter.
fnd::Array TextReadSpeaker::catalog() const
{
    return m_reader ? m_reader->arrCatalog().array() : fnd::Array();
}

void TextReadSpeaker::beginSpeak()
{
    m_manager.setDelegate(this);
    if (!m_reader) return;
    ReadPageContainerProtocol *container = m_reader->pageContainer();
    const ReadPageModel *model = container ? container->curPageModel() : nullptr;
    if (!model) return;
    if (pageMode()) {
        setNowPlaying(model->nCpIndex());
        const std::vector<TextReadTV *> columns = m_reader->curPageColumns();
        // The column's view is handed over with an empty text. speakDelegateComplete later
        // compares that view with the page's columns to find the next one.
        m_manager.speakStr(QString(), columns.empty() ? nullptr : columns.front());
        return;
    }
    // What the pages before the one on screen show, in visible characters.
    qint64 location = 0;
    if (TextRPageContainer *pages = m_reader->pageContainerA()) {
        // If the chapter's pages are not held, the location stays 0 and reading starts at the
        // beginning. On page 2, with 300 and 280 visible characters on pages 0 and 1, it is 580.
        const auto it = pages->dicContents().find(model->nCpIndex());
        if (it != pages->dicContents().end() && it->second)
            for (qint64 p = 0; p < model->nPageIndex() && p < qint64(it->second->size()); ++p)
                if (const auto *page = std::any_cast<PaibanPage>(&(*it->second)[size_t(p)]))
                    for (const text::AttributedString &column : *page)
                        location += visibleCount(column.string());
    }
    speakByChapterIndex(model->nCpIndex(), location);
}

void TextReadSpeaker::speakByChapterIndex(qint64 index, qint64 location)
{
    const fnd::Array cps = catalog();
    // Running past the last chapter ends read-aloud, and so does a missing reader, whose catalog
    // is empty. The speaker may be gone after this call, so nothing follows it but the return.
    if (index >= cps.size()) {
        speakDelegateTimerStop();
        return;
    }
    if (index < 0) index = 0;
    setNowPlaying(index);
    const auto it = m_dicContentByIndex.find(index);
    if (it == m_dicContentByIndex.end()) {
        // The chapter and the location are noted before the query goes out, so the reply knows
        // what to resume and where.
        m_waitSpeakIndex = index;
        m_speakingIndex = -1;
        m_waitSpeakLocation = location;
        queryChapter(index);
        return;
    }
    m_waitSpeakIndex = m_waitSpeakLocation = -1;
    m_speakingIndex = index;
    // Reset for each chapter: together with the full length it lets getSpeakingRecord turn a
    // position in the spoken part into one in the chapter.
    m_speakingSubStrOffset = 0;
    QString text = it->second;
    m_speakingOriStrLength = text.size();
    if (location >= 1) {
        // Past the chapter's end: the chapter is read from its start.
        if (const qint64 offset = offsetAfterVisible(text, location); offset > 0) {
            m_speakingSubStrOffset = offset;
            text = text.mid(offset);
        }
    }
    m_manager.speakStr(text, nullptr);
    loadMoreChapter();
}

void TextReadSpeaker::loadMoreChapter()
{
    // Loads up to three chapters after the one being spoken or waited for and skips those already
    // held. From chapter 4 of 7, these are 5 and 6.
    const qint64 base = m_speakingIndex >= 0 ? m_speakingIndex : m_waitSpeakIndex;
    if (base < 0) return;
    const qint64 count = catalog().size();
    for (qint64 i = base + 1; i <= base + 3 && i < count; ++i)
        if (!m_dicContentByIndex.count(i)) queryChapter(i);
}

void TextReadSpeaker::queryChapter(qint64 index)
{
    if (!m_reader) return;
    ReaderChapterQuery::current().queryChapter(m_reader->dicFatBook(), catalog().at(index), index,
                                               fnd::Dict{{"tryCount", 3}}, this, this, 2);
}

void TextReadSpeaker::lpNetWorkDelegateQueryFinish(const fnd::Value &response,
                                                   const fnd::Dict & /*config*/,
                                                   const fnd::Dict &userInfo)
{
    const QString text = response.type() == fnd::Value::Type::Dict ? response["content"].toString()
                                                                   : response.toString();
    if (text.isEmpty() || !m_reader) return;
    // The index comes from the reply itself, since several queries can be under way. It is checked
    // against the catalog as it is now.
    const qint64 index = QueryReply{userInfo}.cpIndex();
    const fnd::Array cps = catalog();
    if (index < 0 || index >= cps.size()) return;
    m_dicContentByIndex[index] = chapterText(cps.at(index)["title"].toString(), text);
    // A chapter loaded ahead is only stored; the awaited one starts to be spoken.
    if (index == m_waitSpeakIndex) speakByChapterIndex(index, m_waitSpeakLocation);
}

void TextReadSpeaker::speakNextItem(bool forward)
{
    if (pageMode()) {
        if (ReadPageContainerProtocol *c = m_reader ? m_reader->pageContainer() : nullptr)
            c->gotoNextPage(forward);
        return;
    }
    // Going back stops at chapter 0, which is then read again from its start.
    speakByChapterIndex(forward ? m_speakingIndex + 1 : std::max<qint64>(m_speakingIndex - 1, 0),
                        0);
}

fnd::Value TextReadSpeaker::getSpeakingRecord()
{
    const qint64 chapter = m_speakingIndex >= 0 ? m_speakingIndex : m_waitSpeakIndex;
    const qint64 location = m_manager.getSpeakingLocation();
    if (chapter < 0 || location < 0 || m_speakingOriStrLength <= 0) return {};
    // The manager counts from the start of the spoken part, so the skipped part is added. With 200
    // skipped, location 50 and a length of 1000, the progress is 0.25.
    const double progress =
        double(m_speakingSubStrOffset + location) / double(m_speakingOriStrLength);
    return ReadingRecord::at(chapter, float(progress));
}

void TextReadSpeaker::stopSpeak()
{
    // Cleared first: completions and chapter replies that still arrive find no reader and return
    // without starting new speech.
    m_reader = nullptr;
    if (av::MprisService *keys = nowPlaying()) {
        keys->clearNowPlaying();
        keys->setStatus(av::MprisService::Status::Stopped);
    }
    m_manager.deleteSpeaker();
}

void TextReadSpeaker::setNowPlaying(qint64 chapter)
{
    av::MprisService *keys = m_reader ? nowPlaying() : nullptr;
    if (!keys) return;
    const QString book = m_reader->dicFatBook().value(QStringLiteral("bookName")).toString();
    keys->setNowPlaying(book, catalog().at(chapter)["title"].toString(), 0, 0);
    keys->setStatus(av::MprisService::Status::Playing);
}

av::MprisService *TextReadSpeaker::nowPlaying() const
{
    const auto &entry = m_manager.services().nowPlaying;
    return entry ? entry() : nullptr;
}

void TextReadSpeaker::remoteControl(int command)
{
    switch (command) {
    case av::MprisService::Play:
        // The manager's call is a toggle, so the state is checked first: a second Play while
        // speaking would otherwise pause.
        if (m_manager.isPaused()) m_manager.pauseOrContinue();
        break;
    case av::MprisService::Pause:
        if (m_manager.isSpeaking()) m_manager.pauseOrContinue();
        break;
    case av::MprisService::TogglePlayPause:
        m_manager.pauseOrContinue();
        break;
    case av::MprisService::NextTrack:
    case av::MprisService::PreviousTrack:
        speakNextItem(command == av::MprisService::NextTrack);
        // Changing track publishes its own state where it starts a chapter, and Stop may delete
        // this speaker, so neither goes on to the status update below.
        return;
    case av::MprisService::Stop:
        speakDelegateTimerStop();
        return;
    default:
        return;
    }
    // The status is taken from the manager after the toggle, not from the command, so it shows
    // what really happened.
    if (av::MprisService *keys = nowPlaying())
        keys->setStatus(m_manager.isPaused() ? av::MprisService::Status::Paused
                                             : av::MprisService::Status::Playing);
}

// ---- What the speech manager reports

void TextReadSpeaker::speakDelegateComplete()
{
    if (!m_reader) return;
    if (!pageMode()) {
        speakByChapterIndex(m_speakingIndex + 1, 0);
        return;
    }
    // The page's next column, else the next page.
    const std::vector<TextReadTV *> columns = m_reader->curPageColumns();
    const auto spoken = std::find(columns.begin(), columns.end(), m_manager.speakableView());
    // With two columns, the end of the first starts the second and the end of the second turns the
    // page. A view no longer among the columns turns the page too.
    if (spoken != columns.end() && spoken + 1 != columns.end()) {
        m_manager.speakStr(QString(), *(spoken + 1));
        return;
    }
    if (ReadPageContainerProtocol *c = m_reader->pageContainer()) c->gotoNextPage(true);
}

void TextReadSpeaker::speakDelegateTimerUpdate(const QString &text)
{
    if (!m_reader || ui::shared::device().didEnterBackground()) return;
    kit::View *bar = m_reader->toolBarSpeaker();
    // A null text means no time to show and brings back the button's name; an empty but non-null
    // one is shown as it is.
    if (auto *button = bar ? dynamic_cast<kit::Button *>(bar->viewWithTag(302)) : nullptr)
        button->setTitle(text.isNull() ? QStringLiteral("定时") : text);
}

void TextReadSpeaker::speakDelegateTimerStop()
{
    // The reader drops this speaker as it leaves read-aloud: nothing here may run after.
    if (QPointer<TextReadVC3> reader = m_reader)
        reader->stopSpeak();
    else
        stopSpeak();
}
