/*
 * Shows each filter group as a section and its items as cells in a collection view, with the
 * chosen item highlighted. The panel is its own data source and delegate, and reads the groups and
 * the choice afresh whenever cells are built. setArrFilterModel() resets the choice and fits the
 * panel's height to its content, so it has to come before setDicUsingValue() and after the width
 * is set. A tap builds a new choice, redraws the cells and then tells the filter delegate.
 */
#include "ui/widgets/LCFilterPannel.h"

#include "core/device/LCDeviceInfoManager.h"
#include "platform/kit/controls/controls.h"
#include "platform/kit/application/device_profile.h"
#include "ui/bases/UiServices.h"
#include "ui/widgets/LCFlowLayout_CellAlign.h"

#include <QFontMetricsF>

#include <cmath>

using fnd::Array;
using fnd::Dict;
using fnd::Value;

namespace {

const QString kCellId = QStringLiteral("cellId");
const QString kKey = QStringLiteral("key");
const QString kItems = QStringLiteral("items");
const QString kTitle = QStringLiteral("title");
const QString kValue = QStringLiteral("value");

QColor appBackgroundColor()
{
    return ui::UiServices::current().device->backGroundColor().current();
}

} // namespace

// Takes the first item's value for each group: a group with key "sort" and values 1 and 2 gives
// {"sort": 1}. A group without items gets nil under its key, and entries that are not dictionaries
// are passed over.
Dict LCFilterView::defaultChoice(const Array &groups)
{
    Dict choice;
    for (const Value &group : groups) {
        if (!group.isDict()) continue;
        const Value items = group[kItems];
        const Value first =
            items.isArray() && !items.array().isEmpty() ? items.array().at(0) : Value();
        choice.set(group[kKey].toString(), first.isDict() ? first[kValue] : Value());
    }
    return choice;
}

// ---- Cell

LCFilterPannelCell::LCFilterPannelCell(const QString &reuseIdentifier)
    : kit::CollectionViewCell(reuseIdentifier)
{
    const QColor background = appBackgroundColor();
    setBackgroundColor(background);
    m_titleLb = new kit::Label(contentView()->bounds(), contentView());
    m_titleLb->setAutoresizingMask(kit::FlexibleWidth | kit::FlexibleHeight);
    m_titleLb->setTextColor(LCDeviceInfoManager::colorWithWhite(102).current());
    m_titleLb->setBackgroundColor(background);
    m_titleLb->setFont(kit::systemFont(14));
    m_dotView = new kit::View(contentView());
    m_dotView->setBackgroundColor(LCDeviceInfoManager::colorWithWhite(153).current());
    // Half of the 3 points that layoutSubviews() gives the view, which makes the square a round
    // dot.
    m_dotView->setCornerRadius(1.5);
    m_dotView->setAutoresizingMask(kit::FlexibleLeftMargin | kit::FlexibleTopMargin |
                                   kit::FlexibleBottomMargin);
}

void LCFilterPannelCell::setTitleHighlighted(bool on)
{
    // The state is remembered so that the panel can compare it and leave a reused cell alone when
    // nothing changes.
    m_titleHighlighted = on;
    m_titleLb->setTextColor(on ? LCDeviceInfoManager::colorWithRed(219, 89, 60).current()
                               : LCDeviceInfoManager::colorWithWhite(102).current());
}

void LCFilterPannelCell::layoutSubviews()
{
    kit::CollectionViewCell::layoutSubviews();
    const QSizeF size = bounds().size();
    // A cell of 80 by 37 puts the dot at 66, 17: near the right edge, in the space added to the
    // title's width, and halfway down. Rounding down keeps it on whole points.
    m_dotView->setFrame(
        QRectF(std::floor(size.width() - 13.5), std::floor(size.height() / 2 - 1.5), 3, 3));
}

// ---- Panel

LCFilterPannel *LCFilterPannel::create()
{
    auto *layout = new LCFlowLayout_CellAlign(0, 0);
    layout->minimumLineSpacing = 0;
    layout->sectionInset = kit::EdgeInsets{0, 16, 0, 0};
    // The height of 150 only lasts until the first groups are set.
    return new LCFilterPannel(QRectF(0, 0, kit::DeviceProfile::current().size.width(), 150),
                              layout);
}

LCFilterPannel::LCFilterPannel(const QRectF &frame, kit::CollectionViewLayout *layout)
    : kit::CollectionView(frame, layout)
{
    setAutoresizingMask(kit::FlexibleWidth);
    setBackgroundColor(appBackgroundColor());
    setDataSource(this);
    setDelegate(this);
    // The frame is made as high as the content, so there is nothing to scroll.
    setScrollEnabled(false);
    registerCell(kCellId, [](const QString &id) { return new LCFilterPannelCell(id); });
    // Has to be the same font as the cell's label, because the cell widths are measured with it.
    m_titleFont = kit::systemFont(14);
}

void LCFilterPannel::setDicUsingValue(const Dict &choice)
{
    const Dict next = choice.isEmpty() ? defaultChoice(m_arrFilterModel) : choice;
    if (next == m_dicUsingValue) return;
    m_dicUsingValue = next;
    reloadData();
}

void LCFilterPannel::setArrFilterModel(const Array &groups)
{
    if (groups == m_arrFilterModel) return;
    m_arrFilterModel = groups;
    // The widths are stored by position, not by title, so those of the old groups would be taken
    // for the new items.
    m_dicItemWidth.clear();
    m_dicUsingValue = defaultChoice(groups);
    reloadData();
    // Follows the reload, so that the layout measures the new groups. The width is kept, and the
    // origin goes back to 0, 0.
    setFrame(QRectF(0, 0, frame().width(),
                    collectionViewLayout()->collectionViewContentSize().height()));
    // Rows are 37 high, so 74 is two of them: a panel with a single row, 37 or 53 with a top inset
    // of 16, gets a line along its bottom edge, and one with two rows does not.
    if (frame().height() < 74) {
        if (!m_sepLine) {
            // One device pixel: a third of a point at scale 3. The line is made once, then shown
            // or hidden as the groups change, and its resizing mask holds it to the bottom edge.
            const double hairline = 1.0 / kit::DeviceProfile::current().scale;
            m_sepLine = new kit::View(
                QRectF(0, frame().height() - hairline, frame().width(), hairline), this);
            m_sepLine->setBackgroundColor(LCDeviceInfoManager::colorWithWhite(235).current());
            m_sepLine->setAutoresizingMask(kit::FlexibleWidth | kit::FlexibleTopMargin);
        }
        m_sepLine->setHidden(false);
    } else if (m_sepLine) {
        m_sepLine->setHidden(true);
    }
}

Array LCFilterPannel::itemsOf(int section) const
{
    const Value items = m_arrFilterModel.at(section)[kItems];
    return items.isArray() ? items.array() : Array();
}

int LCFilterPannel::numberOfSectionsInCollectionView(kit::CollectionView *)
{
    return int(m_arrFilterModel.size());
}

int LCFilterPannel::collectionViewNumberOfItemsInSection(kit::CollectionView *, int section)
{
    return int(itemsOf(section).size());
}

kit::CollectionViewCell *
LCFilterPannel::collectionViewCellForItemAtIndexPath(kit::CollectionView *,
                                                     const kit::IndexPath &path)
{
    auto *cell =
        static_cast<LCFilterPannelCell *>(dequeueReusableCellWithReuseIdentifier(kCellId, path));
    const Array items = itemsOf(path.section);
    const Value item = items.at(path.item());
    const QString title = item[kTitle].isText() ? item[kTitle].text() : QString();
    if (cell->titleLb()->text() != title) cell->titleLb()->setText(title);
    // The dot separates an item from the next one, so the last item of a group has none.
    cell->dotView()->setHidden(path.item() == items.size() - 1);
    const QString key = m_arrFilterModel.at(path.section)[kKey].toString();
    const Value current = m_dicUsingValue.value(key);
    // With no value for the group, the first item counts as chosen, in line with defaultChoice().
    const bool chosen = current.isNil() ? path.item() == 0 : current == item[kValue];
    if (cell->titleHighlighted() != chosen) cell->setTitleHighlighted(chosen);
    cell->setKey(key);
    cell->setValue(item[kValue].toString());
    return cell;
}

QSizeF LCFilterPannel::collectionViewLayoutSizeForItemAtIndexPath(kit::CollectionView *,
                                                                  kit::CollectionViewLayout *,
                                                                  const kit::IndexPath &path)
{
    const QString cacheKey = QStringLiteral("%1_%2").arg(path.section).arg(path.item());
    auto it = m_dicItemWidth.constFind(cacheKey);
    if (it == m_dicItemWidth.constEnd()) {
        const QString title = itemsOf(path.section).at(path.item())[kTitle].toString();
        // A title 28.4 wide gives a cell of 52: the extra 24 hold the gap and the dot. Each width
        // is measured once and kept until the groups change.
        it = m_dicItemWidth.insert(
            cacheKey, std::floor(QFontMetricsF(m_titleFont).horizontalAdvance(title) + 24));
    }
    return QSizeF(it.value(), 37);
}

void LCFilterPannel::collectionViewDidSelectItemAtIndexPath(kit::CollectionView *,
                                                            const kit::IndexPath &path)
{
    const Dict group = m_arrFilterModel.at(path.section).dict();
    // The change is made on a copy, so the stored choice is replaced in one step below.
    Dict next = m_dicUsingValue.deepCopy();
    // Only the presence of "alone" counts, not its value. A tap in such a group first puts every
    // group back to its default: with defaults a 1 and b 1, a choice of a 3 and b 2 becomes a 1, b
    // 1 and the tapped value.
    if (group.contains(QStringLiteral("alone"))) {
        const Dict defaults = defaultChoice(m_arrFilterModel);
        for (const auto &[key, value] : defaults)
            next.set(key, value);
    }
    // Comes after the defaults, which would otherwise overwrite the tapped value.
    next.set(group.value(kKey).toString(), itemsOf(path.section).at(path.item())[kValue]);
    m_dicUsingValue = next;
    reloadData();
    // Stays last: the delegate reads the new choice from this panel, and may dismiss it in answer,
    // as LCFilterBarBtn does. A tap on the item already chosen is reported too.
    if (m_filterDelegate) m_filterDelegate->onFilterViewChanged(this);
}
