#pragma once
// The text reader the app opens for every book that is not a comic, an audio book or a
// video. On top of the lower layers it answers the text tool bars (font size, themes and
// night mode, chapter download, read-aloud, bookmark, the settings panel and its lists),
// reloads the chapter shown from the site, installs the book's content filter, follows the
// reader notifications (theme, content, in-book search, content filter), shows the tap-zone
// tutorial, lets night mode follow the desktop's colour scheme, and takes the keyboard and
// the mouse wheel as a desktop reader does.
//
// Main thread only; the chapter downloader and the reload reply call back on it.

#include "engine/query/BookCacher.h"
#include "reader/controllers/ReaderSpeaker.h"
#include "reader/controllers/TextReadVC2.h"

#include <QPointer>

#include <memory>

class TextReadVC3 : public TextReadVC2, public BookCacherDelegate
{
    Q_OBJECT

public:
    // The bottom bar's download button.
    static constexpr int kCacheTag = 2;

    TextReadVC3();
    ~TextReadVC3() override;
    static TextReadVC3 *create() { return ui::createScreen<TextReadVC3>(); }

    void onToolBarEvent(kit::Control *button) override;
    void onToolBarFontSizeEvent(kit::Control *button);
    void onToolBarThemeEventByTag(qint64 tag);

    // ---- Chapter download
    void onToolBarCache1(kit::Control *button);
    void onToolBarCache2(kit::Control *button);
    // 0, 1, 2: the next 50, 100 or all chapters from the page shown; 10 stop; else nothing.
    void onToolBarCacheByIndex(qint64 index);
    void BookCacherDelegateUpdateProgress() override;
    void BookCacherDelegateStop(bool finished) override;
    BookCacher &cacherManager();
    BookCacher *cacherIfMade() const { return m_cacher.get(); }

    // Fetches the chapter shown again from the site, bypassing the cache, and typesets it
    // anew once the fresh text has arrived. Action items reach it by name.
    Q_INVOKABLE void onReloadContentEvent();
    // The in-book search and the content filter with nothing typed yet; action items (the
    // top bar's "…" menu) reach them by name.
    Q_INVOKABLE void onSearchContentEvent();
    Q_INVOKABLE void onFilterContentEvent();

    // ---- Read-aloud
    ReaderSpeaker *speaker();
    ReaderSpeaker *speakerIfMade() const { return m_speaker.get(); }
    void beginSpeak();
    void stopSpeak();
    void didPagingCompleted(bool byReader) override;

    // ---- Notifications
    void onResetThemeNotify();
    void onResetContentNotify();
    void onSearchContentNotify(const fnd::Value &text);
    void onFilterContentNotify(const fnd::Value &text);

    void onSourceChanged() override;
    bool showTutorialView(bool mark) override;
    // The desktop's colour scheme changed.
    void traitCollectionDidChange() override;

protected:
    void viewDidLoad() override;
    void viewDidAppear(bool animated) override;

private:
    void readAloud();
    void onReloadReply(const fnd::Value &response, const fnd::Dict &userInfo);
    // The content filter of the book ("bookFilter.plist") handed to the engine.
    void installContentFilter();

    std::unique_ptr<BookCacher> m_cacher;
    std::unique_ptr<ReaderSpeaker> m_speaker;
    std::unique_ptr<LPNetWorkDelegate> m_reloadTarget;
    QObject m_reloadGuard;
};
