/*
 * Shows a video book's episodes and keeps the player, the episode list and the window in step. The
 * parts are built on first request and placed together by layoutAreas(), which skips those that do
 * not exist yet. A tapped row and a record to open both go to the player controller's
 * gotoRecord(), and its core's currentChanged reloads the list to move the checkmark. Full screen
 * runs the other way: a request goes to the window, and followWindow() then moves the player view
 * to match it. getReadRecord() turns the controller's state back into a reading record.
 */
#include "media/video/VideoReadVC.h"

#include "ui/toolbox/LCAdaptionControl_AlertAction.h"
#include "ui/toolbox/LCInterfaceTool.h"
#include "engine/records/ReadingRecord.h"
#include "media/video/VideoPlayerVC.h"
#include "platform/kit/controls/controls.h"
#include "platform/kit/application/device_profile.h"
#include "platform/kit/views/image.h"
#include "platform/kit/lists/table_view_cell.h"
#include "platform/kit/application/application.h"
#include "platform/kit/application/window.h"
#include "platform/foundation/notification_center.h"

#include <QKeyEvent>

#include <cmath>

namespace {

const QString kCellId = QStringLiteral("cellId");
const QColor kListText = QColor::fromRgbF(0.7844, 0.7844, 0.7844);
const QColor kDarkGrey = QColor::fromRgbF(0.1, 0.1, 0.1);
constexpr char16_t kMoreGlyph = 0xF1D8; // dots-horizontal

// The bar's images, drawn from the icon font: "back" and "more".
QImage barImage(char16_t code)
{
    return kit::iconImage(code, 28, Qt::white, kit::DeviceProfile::current().scale);
}

// Before the view is in a window, the device profile's safe area stands in, so an early layout
// still gets insets.
kit::EdgeInsets safeArea(kit::View *view)
{
    kit::Window *window = view ? view->window() : nullptr;
    return window ? window->safeAreaInsets() : kit::DeviceProfile::current().safeArea;
}

} // namespace

// A row's position in the sheet is the index into this list, and its text is parsed back to a
// number, so the entries must be plain decimals. They must also stay within 0.5 to 2.0, as
// setPlayRate() turns other values into 1.0.
const QStringList VideoReadVC::kRates{QStringLiteral("0.5"), QStringLiteral("0.75"),
                                      QStringLiteral("1.0"), QStringLiteral("1.25"),
                                      QStringLiteral("1.5"), QStringLiteral("2.0")};

VideoReadVC::~VideoReadVC()
{
    // The controller is a child object, deleted only after this body has run, so it can still be
    // stopped here. It is tested directly because playerCon() would build one just to stop it.
    if (m_playerCon) m_playerCon->stop();
}

VideoReadPlayerCon *VideoReadVC::playerCon()
{
    if (!m_playerCon) {
        // Assigned before the rest of the setup, so that a call back into playerCon() from there
        // gets this controller instead of building another.
        m_playerCon = new VideoReadPlayerCon(this);
        m_playerCon->setReader(this);
        // The checkmark is worked out from the core's current episode whenever a cell is filled,
        // so a reload is enough to move it, whether a tap or the end of an episode caused the
        // change.
        connect(m_playerCon->core(), &PlaybackCore::currentChanged, this,
                [this] { tableView()->reloadData(); });
        VideoPlayerVC *player = new VideoPlayerVC(m_playerCon);
        m_playerVC = player;
        player->view()->setFrame(containerView()->bounds());
        // Outside full screen layoutAreas() sets only the container's frame; the mask makes the
        // player's view follow it.
        player->view()->setAutoresizingMask(kit::FlexibleWidth | kit::FlexibleHeight);
        containerView()->addSubview(player->view());
        addChildViewController(player);
        player->onRateTapped = [this] { showRateList(); };
        player->onFullScreenTapped = [this](bool full) { setPlayerFullScreen(full); };
    }
    return m_playerCon;
}

VideoPlayerVC *VideoReadVC::playerVC()
{
    // Called for its effect: it makes m_playerVC along with the controller.
    playerCon();
    return m_playerVC;
}

kit::View *VideoReadVC::containerView()
{
    if (!m_containerView) {
        m_containerView = new kit::View(view());
        m_containerView->setBackgroundColor(Qt::black);
        // Placed only once the pointer is assigned, since layoutAreas() passes over parts whose
        // pointer is null.
        layoutAreas();
    }
    return m_containerView;
}

kit::View *VideoReadVC::bottomBar()
{
    if (!m_bottomBar) {
        m_bottomBar = new kit::View(view());
        m_bottomBar->setBackgroundColor(kDarkGrey);
        m_bottomBar->setAutoresizingMask(kit::FlexibleWidth | kit::FlexibleTopMargin);
        auto *back = new kit::Button(kit::Button::Custom, m_bottomBar);
        back->setTag(1);
        back->setImage(barImage(kit::icons::ChevronLeft));
        back->setFrame(QRectF(4, 0, kBarHeight, kBarHeight));
        back->addTarget(kit::TouchUpInside, [this](kit::Control *) { onBackEvent(); });
        auto *more = new kit::Button(kit::Button::Custom, m_bottomBar);
        // layoutAreas() finds this button by its tag, because its place depends on the width; the
        // back button's place is fixed and set once.
        more->setTag(2);
        more->setImage(barImage(kMoreGlyph));
        more->addTarget(kit::TouchUpInside, [this](kit::Control *c) { onMoreBtnEvent(c); });
        m_nameLabel = new kit::Label(m_bottomBar);
        m_nameLabel->setFont(kit::systemFont(17));
        m_nameLabel->setTextColor(Qt::white);
        m_nameLabel->setAlignment(Qt::AlignCenter);
        // The name is read once, when the bar is made; a later change to the book's dictionary
        // does not reach the label.
        m_nameLabel->setText(dicFatBook().value(QStringLiteral("bookName")).toString());
        layoutAreas();
    }
    return m_bottomBar;
}

kit::TableView *VideoReadVC::tableView()
{
    if (!m_tableView) {
        // The header and its label come before m_tableView is assigned: layoutAreas() tests only
        // the table and then uses the header parts without a check.
        m_listHeader = new kit::View(view());
        m_headerLabel = new kit::Label(m_listHeader);
        m_headerLabel->setText(QStringLiteral("选集"));
        m_headerLabel->setTextColor(kListText);
        m_headerLabel->setFont(kit::systemFont(15));
        auto *hairline = new kit::View(m_listHeader);
        hairline->setTag(1);
        hairline->setBackgroundColor(kDarkGrey);
        m_tableView = new kit::TableView(QRectF(), kit::TableStyle::Plain, view());
        m_tableView->showsSeparators = false;
        m_tableView->rowHeight = kRowHeight;
        m_tableView->setBackgroundColor(Qt::black);
        m_tableView->setDataSource(this);
        m_tableView->setDelegate(this);
        layoutAreas();
    }
    return m_tableView;
}

void VideoReadVC::viewDidLoad()
{
    // No navigation bar: the reader's own bar at the bottom has back and "more".
    setShowNvBar(false);
    ReadVCBase1::viewDidLoad();
    setOverrideUserInterfaceStyle(2);
    view()->setBackgroundColor(Qt::black);
    containerView();
    tableView();
    bottomBar();
    playerCon();
    layoutAreas();
    // Key presses go to the widget that has the focus, so the view must accept it for
    // eventFilter() to see Escape and Space.
    view()->setFocusPolicy(Qt::StrongFocus);
    view()->installEventFilter(this);
    // Catches changes the reader did not ask for, so the player follows the window in those cases
    // too.
    fnd::NotificationCenter::defaultCenter().addObserver(
        QLatin1String(kit::Window::kFullScreenChanged), this,
        [this](const fnd::Notification &) { followWindow(); });
}

void VideoReadVC::viewWillAppear(bool animated)
{
    ReadVCBase1::viewWillAppear(animated);
    // The view may not be in a window yet at this point, hence readerWindow() with its fallback to
    // the key window.
    const kit::Window *window = readerWindow();
    m_fullScreenBefore = window && window->isFullScreen();
}

void VideoReadVC::viewDidAppear(bool animated)
{
    ReadVCBase1::viewDidAppear(animated);
    followWindow();
    view()->setFocus();
}

void VideoReadVC::viewWillDisappear(bool animated)
{
    ReadVCBase1::viewWillDisappear(animated);
    // Works in both directions: a window that was full screen before the reader appeared is set to
    // full screen again.
    setPlayerFullScreen(m_fullScreenBefore);
}

bool VideoReadVC::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == viewIfLoaded() && event->type() == QEvent::KeyPress) {
        auto *key = static_cast<QKeyEvent *>(event);
        // Escape is consumed only while the player is full screen; otherwise it falls through to
        // the base class.
        if (key->modifiers() == Qt::NoModifier && key->key() == Qt::Key_Escape &&
            playerVC()->isFullScreen()) {
            setPlayerFullScreen(false);
            return true;
        }
        if (key->modifiers() == Qt::NoModifier && key->key() == Qt::Key_Space) {
            playerVC()->togglePlay();
            return true;
        }
    }
    return ReadVCBase1::eventFilter(watched, event);
}

void VideoReadVC::viewWillLayoutSubviews()
{
    ReadVCBase1::viewWillLayoutSubviews();
    layoutAreas();
}

void VideoReadVC::layoutAreas()
{
    if (!isViewLoaded()) return;
    const QSizeF size = view()->bounds().size();
    const kit::EdgeInsets safe = safeArea(view());
    // The player is as wide as the shorter side and is centred. In a 1200 x 800 view without
    // insets, side is 800, the height 800 * 9 / 16 = 450 and the left edge (1200 - 800) / 2 = 200.
    const double side = std::min(size.width(), size.height());
    const double playerHeight = std::round(side * 9 / 16);
    const QRectF playerArea((size.width() - side) / 2, safe.top, side, playerHeight);
    const double barHeight = kBarHeight + safe.bottom;
    const QRectF barArea(0, size.height() - barHeight, size.width(), barHeight);
    if (m_containerView) {
        const bool full = m_playerVC && m_playerVC->isFullScreen();
        m_containerView->setFrame(playerArea);
        // In full screen the player's view is a child of the reader's view, so the container's
        // frame does not size it. The container still gets its normal frame, ready for the way
        // back.
        if (full) m_playerVC->view()->setFrame(view()->bounds());
    }
    if (m_bottomBar) {
        m_bottomBar->setFrame(barArea);
        if (auto *more = m_bottomBar->viewWithTag(2))
            more->setFrame(QRectF(size.width() - 4 - kBarHeight, 0, kBarHeight, kBarHeight));
        if (m_nameLabel)
            m_nameLabel->setFrame(
                QRectF(8 + kBarHeight, 0, size.width() - 2 * (8 + kBarHeight), kBarHeight));
    }
    if (m_tableView) {
        const double top = playerArea.bottom();
        // One device pixel in layout units, for example 0.5 at a scale of 2; it keeps the hairline
        // one pixel thick.
        const double pixel = 1.0 / kit::DeviceProfile::current().scale;
        m_listHeader->setFrame(QRectF(0, top, size.width(), kHeaderHeight));
        m_headerLabel->setFrame(QRectF(15, 0, size.width() - 30, kHeaderHeight - pixel));
        m_listHeader->viewWithTag(1)->setFrame(
            QRectF(0, kHeaderHeight - pixel, size.width(), pixel));
        const double listTop = top + kHeaderHeight;
        // The list takes what is left between header and bar. With a height of 800 and no insets
        // it starts at 450 + 44 = 494 and ends at 756, so it is 262 high; in a very low view the
        // height stops at 0 instead of going negative.
        m_tableView->setFrame(
            QRectF(0, listTop, size.width(), std::max(0.0, barArea.top() - listTop)));
    }
}

kit::Window *VideoReadVC::readerWindow() const
{
    if (kit::Window *window = viewIfLoaded() ? viewIfLoaded()->window() : nullptr) return window;
    return kit::Application::shared().keyWindow();
}

void VideoReadVC::setPlayerFullScreen(bool full)
{
    if (kit::Window *window = isViewLoaded() ? view()->window() : nullptr)
        window->setFullScreen(full);
    // Brings the player in line even if no notification has arrived; if the observer has already
    // done so, followWindow() returns at its comparison.
    followWindow();
}

void VideoReadVC::followWindow()
{
    // A view without a window counts as not full screen, so the player then goes back to its
    // container.
    const kit::Window *window = isViewLoaded() ? view()->window() : nullptr;
    const bool full = window && window->isFullScreen();
    VideoPlayerVC *player = playerVC();
    // Makes repeated calls harmless: the player's view changes its parent only when the state
    // differs.
    if (player->isFullScreen() == full) return;
    player->setFullScreen(full);
    kit::View *playerView = player->view();
    if (full) {
        view()->addSubview(playerView);
        playerView->setFrame(view()->bounds());
        // The list and the bar are children of the same view and would otherwise be able to cover
        // the player.
        view()->bringSubviewToFront(playerView);
    } else {
        containerView()->addSubview(playerView);
        playerView->setFrame(containerView()->bounds());
    }
}

fnd::Value VideoReadVC::defaultMoreItems() const
{
    // The sheet is named by text here, so renaming showRateList() means changing this entry and
    // the registration in registerVideoScreens() too.
    return fnd::Array{
        fnd::Dict{{QStringLiteral("cf_title"), QStringLiteral("倍速播放")},
                  {QStringLiteral("cf_selectorname"), QStringLiteral("showRateList")}}};
}

void VideoReadVC::showRateList()
{
    // Both sides are formatted to two decimals, so a float is compared with the list's texts by
    // value: 1.5f and "1.5" both give "1.50". A rate that is not in the list marks no row.
    const QString current = QString::number(double(playerCon()->playRate()), 'f', 2);
    std::vector<int> styles;
    for (const QString &rate : kRates)
        styles.push_back(QString::number(rate.toDouble(), 'f', 2) == current ? 2 : 0);
    // The choice arrives later, when the reader may be gone; the guarded pointer is then null and
    // the choice is dropped.
    QPointer<VideoReadVC> self(this);
    LCInterfaceTool::sharedInstance().showAlert(
        this, 0, view(), QStringLiteral("倍速播放"), QString(), QStringLiteral("取消"), kRates,
        styles, nullptr, [self](kit::AlertAction *action) {
            auto *chosen = static_cast<LCAdaptionControl_AlertAction *>(action);
            // nParam1 is used as the index into kRates; a value outside the list leaves the rate
            // as it is.
            if (!self || chosen->nParam1() < 0 || chosen->nParam1() >= kRates.size()) return;
            self->playerCon()->setPlayRate(kRates.at(chosen->nParam1()).toFloat());
        });
}

void VideoReadVC::onCatalogUpdated()
{
    tableView()->reloadData();
}

void VideoReadVC::onOpenRecord(const fnd::Value &record)
{
    playerCon()->gotoRecord(record);
}

fnd::Value VideoReadVC::getReadRecord()
{
    // Asking for a record must not build a player, so the member is tested instead of calling
    // playerCon().
    if (!m_playerCon) return {};
    const fnd::Value list = arrCatalog();
    const qint64 count = list.isArray() ? list.array().size() : 0;
    // After the last episode's end the core is already at the first one, so this comes before the
    // normal case. With 12 episodes wrappedFrom() is 11, and the record is episode 11 at progress
    // 0. The test relies on kNoEpisode not being smaller than the catalogue's size.
    if (const qint64 last = m_playerCon->wrappedFrom(); last < count)
        return ReadingRecord::stamped(last, 0.0f, getNonullCpTitle(last));
    const qint64 index = m_playerCon->lastCpIndex();
    av::MediaBackend *player = m_playerCon->player();
    if (!player->hasItem() || index >= count) return {};
    // Whole seconds, rounded down: a clip of 5.9 s counts as 5 and leaves no record.
    const qint64 duration = qint64(player->durationSeconds());
    const double current = player->currentSeconds();
    if (duration < kShortestRecorded || std::isnan(current)) return {};
    const float progress = float(current / double(duration));
    // Progress is a fraction of the rounded length: 90 s into 1200 s gives 0.075. Near the end it
    // can pass 1, as with 100.2 s of a 100.5 s clip (100.2 / 100), and then counts as played to
    // the end.
    if (progress < 0 || progress >= 1) return {};
    return ReadingRecord::stamped(index, progress, getNonullCpTitle(index));
}

int VideoReadVC::tableViewNumberOfRowsInSection(kit::TableView *, int)
{
    const fnd::Value list = arrCatalog();
    return list.isArray() ? int(list.array().size()) : 0;
}

kit::TableViewCell *VideoReadVC::tableViewCellForRowAtIndexPath(kit::TableView *table,
                                                                const kit::IndexPath &path)
{
    kit::TableViewCell *cell = table->dequeueReusableCellWithIdentifier(kCellId);
    if (!cell) {
        cell = new kit::TableViewCell(kit::CellStyle::Default, kCellId);
        cell->setBackgroundColor(Qt::black);
        cell->textLabel()->setTextColor(kListText);
        auto *selected = new kit::View;
        selected->setBackgroundColor(QColor(255, 255, 255, 30));
        cell->setSelectedBackgroundView(selected);
    }
    // Cells are reused for other rows, so the title and the checkmark are set on every call, even
    // to None; the colours above are the same for all rows and set once.
    cell->textLabel()->setText(
        arrCatalog().array().at(path.row)[QStringLiteral("title")].toString());
    const bool current = m_playerCon && m_playerCon->lastCpIndex() == path.row;
    cell->setAccessoryType(current ? kit::AccessoryType::Checkmark : kit::AccessoryType::None);
    return cell;
}

void VideoReadVC::tableViewDidSelectRowAtIndexPath(kit::TableView *table,
                                                   const kit::IndexPath &path)
{
    table->deselectRowAtIndexPath(path, true);
    // The checkmark is not touched here; it moves when the core reports its new current episode.
    playerCon()->gotoRecord(ReadingRecord::chapterStart(path.row));
}
