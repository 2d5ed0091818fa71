/*
 * Lays out the cover grid and draws its items. The grid sets its flow layout once, from the
 * screen's width, and reloads when edit mode changes. An item is filled by reset(), which must
 * undo whatever the previous book left, since cells are reused. Badges and the edit overlay are
 * made only when first needed, and layoutSubviews() places those that exist, so code that makes or
 * shows one asks for a layout afterwards.
 */
#include "shelf/cells/BookShelfCells.h"

#include "core/constants/AppConfig.h"
#include "core/device/DynamicColor.h"
#include "core/device/LCDeviceInfoManager.h"
#include "ui/toolbox/LCInterfaceTool.h"
#include "engine/records/BookRecord.h"
#include "platform/kit/lists/collection_layout.h"
#include "platform/kit/application/device_profile.h"
#include "shelf/cells/ShelfCover.h"
#include "shelf/ShelfServices.h"
#include "ui/bases/UiServices.h"

namespace shelf {
// Declared by hand here: a change to the parameters at the definition must be repeated, or the
// calls no longer link.
void styleCover(kit::ImageView *img, kit::Label *letter, double radius);
kit::Label *makeBadge(kit::View *parent, const QColor &bg, double points, double radius);
} // namespace shelf

namespace {

constexpr double kCoverHeight = 124;
const QColor kGridBackground(242, 242, 246);

} // namespace

// ---- the grid

BookShelfCollectionView::BookShelfCollectionView(kit::CollectionViewLayout *layout)
    : kit::CollectionView(QRectF(), layout)
{
    setUpLayout();
    allowsMultipleSelection = true;
}

void BookShelfCollectionView::setUpLayout()
{
    const double m = margin();
    // Only a flow layout has these settings; a grid with another layout, or none, is left as it
    // is.
    if (auto *flow = dynamic_cast<kit::CollectionViewFlowLayout *>(collectionViewLayout())) {
        flow->itemSize = QSizeF(88, 180);
        flow->minimumLineSpacing = 15;
        flow->minimumInteritemSpacing = 25;
        // The header, as tall as the margin, makes the gap at the top, which is why the section's
        // top inset below is 0.
        flow->headerReferenceSize = QSizeF(kit::DeviceProfile::current().size.width(), m);
        // The side margins go on the section: the grid's content keeps the full width, so
        // the layout spreads the items between the margins.
        flow->sectionInset = kit::EdgeInsets{0, m, m, m};
        flow->invalidateLayout();
    }
}

double BookShelfCollectionView::margin()
{
    // The device is read without a null check, so UiServices must be set up before a grid is made.
    if (ui::UiServices::current().device->isPad()) return 22;
    const float w = float(kit::DeviceProfile::current().size.width() * 18 / 375);
    // The width ratio counts twice, so margins grow faster than the screen: 375 points give 18,
    // 414 give about 21.9 and 320 about 13.1.
    return double(w * w / 18.0f);
}

void BookShelfCollectionView::setEditingCustom(bool editing)
{
    m_editingCustom = editing;
    reloadData();
}

// ---- the grid's item

BookShelfCollectionViewCell::BookShelfCollectionViewCell(const QString &reuseIdentifier)
    : kit::CollectionViewCell(reuseIdentifier)
{
    setBackgroundColor(kGridBackground);
    contentView()->setBackgroundColor(kGridBackground);
    m_imgView = new kit::ImageView(contentView());
    // A child of the cover, so it moves with it and is framed in the cover's own coordinates.
    m_letter = new kit::Label(m_imgView);
    shelf::styleCover(m_imgView, m_letter, 5);
    const AppConfig *app = ShelfServices::current().app;
    m_titleLb = new kit::Label(contentView());
    m_titleLb->setFont(kit::systemFont(12, true));
    m_titleLb->setNumberOfLines(2);
    // The colour is read once, when the cell is made; reset() does not set it again. Without an
    // app configuration a fixed colour stands in.
    m_titleLb->setTextColor(app ? app->bookShelfTitleColor().current() : QColor(19, 22, 26));
    m_desLb = new kit::Label(contentView());
    m_desLb->setFont(kit::systemFont(12));
    m_desLb->setAlignment(Qt::AlignHCenter | Qt::AlignVCenter);
    m_desLb->setTextColor(app ? app->bookShelfDesColor().current() : QColor(128, 128, 128));
}

kit::Label *BookShelfCollectionViewCell::typeLb()
{
    if (!m_typeLb) m_typeLb = shelf::makeBadge(contentView(), QColor(93, 163, 235), 10, 0);
    return m_typeLb;
}

kit::Label *BookShelfCollectionViewCell::updatedLb()
{
    if (!m_updatedLb) {
        m_updatedLb = shelf::makeBadge(contentView(), QColor(255, 88, 89), 9, 1);
        m_updatedLb->setText(QStringLiteral("更新"));
    }
    return m_updatedLb;
}

void BookShelfCollectionViewCell::reset(const fnd::Dict &fatBook, bool editing)
{
    m_editingCustom = editing;
    m_titleLb->setText(fatBook.value(QStringLiteral("bookName")).toString());
    const QString record = BookShelfListCell::getReadRecordStr(fatBook);
    // Tests for null, not for empty: only a null record brings the author, while an empty text
    // that is not null is shown as it is.
    m_desLb->setText(!record.isNull() ? record
                                      : fatBook.value(QStringLiteral("author")).toString());
    const QString badge = shelf::sourceTypeBadge(fatBook);
    if (badge.isEmpty()) {
        // Hides a badge left by the previous book through the member, because calling typeLb()
        // would create one just to hide it.
        if (m_typeLb) m_typeLb->setHidden(true);
    } else {
        typeLb()->setText(badge);
        m_typeLb->setHidden(false);
    }
    shelf::resetBookCover(m_imgView, m_letter, fatBook);
    // Comes after the flag is stored above, as the overlay depends on it and on the cell's
    // selection.
    resetEditingView();
    if (BookRecord{fatBook}.hasNewChapters())
        updatedLb()->setHidden(false);
    else if (m_updatedLb)
        m_updatedLb->setHidden(true);
    setNeedsLayout();
}

void BookShelfCollectionViewCell::resetEditingView()
{
    if (!m_editingCustom) {
        if (m_editBgView && !m_editBgView->hidden()) m_editBgView->setHidden(true);
        return;
    }
    // Overlay and mark are made together, so layoutSubviews() may use the mark whenever the
    // overlay exists. The frame given here may predate the first layout, which then corrects it.
    if (!m_editBgView) {
        m_editBgView = new kit::View(m_imgView->frame(), contentView());
        m_editBgView->setBackgroundColor(QColor::fromRgbF(0.1, 0.1, 0.1, 0.5));
        m_editBgView->setCornerRadius(5);
        m_editImgView = new kit::ImageView(m_editBgView);
    }
    const QString name = isSelected() ? QStringLiteral("dir_res/cell_selection_s")
                                      : QStringLiteral("dir_res/cell_selection_n");
    // The image is loaded only when the selection state differs from the one last drawn. The name
    // outlives hiding, so returning to edit mode with the same state loads nothing.
    if (name != m_editImageName) {
        m_editImageName = name;
        m_editImgView->setImage(
            LCInterfaceTool::sharedInstance().loadBundleImage(name, false, QSizeF(22, 22), true));
    }
    m_editBgView->setHidden(false);
    setNeedsLayout();
}

void BookShelfCollectionViewCell::setSelected(bool selected)
{
    // The base goes first because resetEditingView() reads isSelected(). Outside edit mode the
    // mark is left alone, and the next reset() in edit mode picks up the state.
    kit::CollectionViewCell::setSelected(selected);
    if (m_editingCustom) resetEditingView();
}

void BookShelfCollectionViewCell::layoutSubviews()
{
    kit::CollectionViewCell::layoutSubviews();
    const double width = bounds().width();
    m_imgView->setFrame(QRectF(0, 0, width, kCoverHeight));
    m_letter->setFrame(m_imgView->bounds());
    // Two lines when the name needs them, one otherwise; full width, left-aligned.
    const QSizeF fits = m_titleLb->sizeThatFits(QSizeF(width, 40));
    // The title starts at 124 + 8 = 132. With one line it ends at 149 and the text below starts at
    // 154; with two it ends at 163 and that text starts at 168.
    const double titleHeight = fits.height() > 17 ? 31 : 17;
    m_titleLb->setFrame(QRectF(0, m_imgView->frame().bottom() + 8, width, titleHeight));
    m_desLb->setFrame(QRectF(0, m_titleLb->frame().bottom() + 5, width, 15));
    // In an item 88 wide the badge spans 56 to 82, leaving 6 points to the cover's right edge.
    if (m_updatedLb) m_updatedLb->setFrame(QRectF(width - 32, 4, 26, 13));
    // Flush with the left edge, from 106 to 120, so 4 points above the cover's bottom.
    if (m_typeLb) m_typeLb->setFrame(QRectF(0, kCoverHeight - 4 - 14, 28, 14));
    if (m_editBgView) {
        m_editBgView->setFrame(m_imgView->frame());
        // The mark sits 4 points from the bottom right corner: at (62, 98) on a cover of 88 by
        // 124.
        m_editImgView->setFrame(QRectF(m_editBgView->bounds().right() - 4 - 22,
                                       m_editBgView->bounds().bottom() - 4 - 22, 22, 22));
        // Badges made after the overlay are added to the same parent and would otherwise lie above
        // it, undimmed.
        contentView()->bringSubviewToFront(m_editBgView);
    }
}
