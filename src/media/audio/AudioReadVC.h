#pragma once
// The reader of audio books: no pages, its whole screen is the player screen; playback is
// the player controller's, the catalogue (one track an entry, "title" and "url") shows as a
// half-screen play list. The player keeps playing when the reader is left; the floating
// mini bar then keeps it reachable. Releasing the reader ends playback and saves its
// reading record ("_lRecord"). A catalogue that cannot be read shows the readers' error panel
// over the player screen, also when it failed while another screen covered the reader; a reader
// that left the stack before its catalogue came opens nothing when it comes later (another
// screen loading the catalogue starts no play). Main thread only.

#include "reader/controllers/ReadVCBase1.h"

#include <QPointer>

class AudioReadPlayerCon;
class AudioReadPlayerVC;
class AudioReadPlayListVC;

class AudioReadVC : public ReadVCBase1
{
    Q_OBJECT
public:
    static AudioReadVC *create() { return ui::createScreen<AudioReadVC>(); }
    AudioReadVC() = default;
    ~AudioReadVC() override;

    AudioReadPlayerVC *playerVC();
    AudioReadPlayerCon *playerCon();
    AudioReadPlayListVC *playListVC() const;
    void showPlayList();
    void closePlayList();
    // The player screen lets the reader go: the mini bar's close button ends the reader.
    void releasePlayerScreen();
    // The playback-rate sheet: "0.5" to "2.0", the current rate marked. Reached from the
    // "more" menu's items ("cf_selectorname": "showRateList").
    Q_INVOKABLE void showRateList();
    static const QStringList &rateTitles();
    // Without configured items the "more" menu offers the rate sheet.
    fnd::Value defaultMoreItems() const override;

    // The reading record (ReadingRecord::stamped) of the track playing, or the place it was
    // opened at until play has gone there; nil before a track has a known length, for a failed
    // track, at its very end, or when the catalogue no longer holds it.
    fnd::Value getReadRecord() override;
    void onOpenRecord(const fnd::Value &record) override;
    void onCatalogUpdated() override;
    // Whether a track has played in this reader: the mini bar is for a reader that has.
    bool hasPlayed() const;

protected:
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewDidDisappear(bool animated) override;

private:
    QPointer<AudioReadPlayerVC> m_playerVC;
    AudioReadPlayerCon *m_playerCon = nullptr;
    QPointer<AudioReadPlayListVC> m_playListVC;
};
