#pragma once
// The reader of video books: a series whose catalogue entries are episodes. The player sits
// at the top in a black 16:9 area, the episode list ("选集") below it, a bar with back, the
// book's name and "more" at the bottom. Full screen is the window's: the player's button
// asks the window for it (as F11 does), and while the reader shows, the player fills the
// reader exactly when the window is full screen, whoever made it so. Leaving the reader
// leaves full screen.
//
// The reading record is the episode and how far into it the player is; a clip shorter than
// 6 s, or one played to its end, leaves none.
//
// Picture in picture has no desktop counterpart and is not offered.
//
// Main thread only.

#include "media/video/VideoReadPlayerCon.h"
#include "platform/kit/lists/table_view.h"
#include "reader/controllers/ReadVCBase1.h"

#include <QPointer>

namespace kit {
class Label;
} // namespace kit
class VideoPlayerVC;

class VideoReadVC : public ReadVCBase1,
                    public kit::TableViewDataSource,
                    public kit::TableViewDelegate
{
    Q_OBJECT

public:
    static constexpr double kBarHeight = 44;
    static constexpr double kHeaderHeight = 44;
    static constexpr double kRowHeight = 44;
    // The shortest clip whose position is worth keeping, in seconds.
    static constexpr qint64 kShortestRecorded = 6;

    VideoReadVC() = default;
    ~VideoReadVC() override;
    static VideoReadVC *create() { return ui::createScreen<VideoReadVC>(); }

    VideoReadPlayerCon *playerCon();
    // The player screen with its controls; made with the player controller.
    VideoPlayerVC *playerVC();
    kit::View *containerView();
    kit::TableView *tableView();
    kit::View *bottomBar();
    kit::Label *headerLabel() const { return m_headerLabel; }

    // The rate sheet ("倍速播放"); the chosen rate goes to the player.
    Q_INVOKABLE void showRateList();
    // Without configured items the "more" menu offers the rate sheet.
    fnd::Value defaultMoreItems() const override;
    // Makes the window full screen, or leaves it; the player follows.
    void setPlayerFullScreen(bool full);

    void onCatalogUpdated() override;
    void onOpenRecord(const fnd::Value &record) override;
    // Also while the first episode plays again after the last ended: the last episode, from
    // its start, until another episode is opened.
    fnd::Value getReadRecord() override;

    int tableViewNumberOfRowsInSection(kit::TableView *, int section) override;
    kit::TableViewCell *tableViewCellForRowAtIndexPath(kit::TableView *,
                                                       const kit::IndexPath &path) override;
    void tableViewDidSelectRowAtIndexPath(kit::TableView *, const kit::IndexPath &path) override;

    // The rates of the sheet.
    static const QStringList kRates;

protected:
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewDidAppear(bool animated) override;
    void viewWillLayoutSubviews() override;
    // Gives the window back the full screen state it had when the reader appeared: only a
    // full screen entered in the reader ends.
    void viewWillDisappear(bool animated) override;
    // Desktop keys: Escape leaves full screen (else goes back), Space plays or pauses.
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void layoutAreas();
    // The player fills the reader, or goes back to its area, as the window is.
    void followWindow();
    // The reader's window; before the reader is in it, the key window it is shown in.
    kit::Window *readerWindow() const;

    QPointer<VideoReadPlayerCon> m_playerCon;
    QPointer<VideoPlayerVC> m_playerVC;
    QPointer<kit::View> m_containerView;
    QPointer<kit::TableView> m_tableView;
    QPointer<kit::View> m_bottomBar;
    QPointer<kit::View> m_listHeader;
    QPointer<kit::Label> m_headerLabel;
    QPointer<kit::Label> m_nameLabel;
    bool m_fullScreenBefore = false;
};
