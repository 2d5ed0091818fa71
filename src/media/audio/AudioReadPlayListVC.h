#pragma once
// The audio reader's play list: a half-screen sheet of the track titles with the current
// track ticked, a header button that cycles the play mode ("ar_playMode": 0 in order,
// 1 reverse order, 2 loop) and a tap on a track to play it; the sheet stays open.
// Main thread only.

#include "ui/bases/LCHalfScreenVCBase.h"

#include <QPointer>

class AudioReadVC;

class AudioReadPlayListVC : public LCHalfScreenVCBase
{
    Q_OBJECT
public:
    static AudioReadPlayListVC *create() { return ui::createScreen<AudioReadPlayListVC>(); }

    AudioReadVC *reader() const { return m_reader; }
    // Follows the current track of the reader's player controller.
    void setReader(AudioReadVC *reader);
    kit::TableView *table() { return tableView(); }

    // The title of the stored play mode; any unknown mode shows as in order.
    static QString modeTitle();
    // Reloads the rows and, when the index is a track, scrolls to it.
    void reload(qint64 currentIndex);

    void onBackEvent() override;
    void onHeaderBtnEvent(kit::Button *button) override;
    kit::TableViewCell *tableViewCellForRowAtIndexPath(kit::TableView *table,
                                                       const kit::IndexPath &path) override;
    void tableViewDidSelectRowAtIndexPath(kit::TableView *table,
                                          const kit::IndexPath &path) override;

protected:
    void loadView() override;
    void viewWillAppear(bool animated) override;

private:
    qint64 currentIndex() const;
    int rowCount();

    QPointer<AudioReadVC> m_reader;
};
