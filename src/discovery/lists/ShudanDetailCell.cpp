/*
 * Builds, fills and measures a row whose height depends on its text. The constructor derives the
 * height of the cover area from the configured cover size, and layoutSubviews and heightForWidth
 * both start from that figure, so their sums must stay in step. reset decides whether the comment
 * and its band show, and heightForWidth reads that state, so a cell has to be filled before it is
 * measured.
 */
#include "discovery/lists/ShudanDetailCell.h"

#include "core/constants/AppConfig.h"
#include "core/device/LCDeviceInfoManager.h"
#include "discovery/lists/BookListCellBase.h"
#include "discovery/DiscoveryServices.h"
#include "platform/kit/controls/controls.h"
#include "ui/bases/CellClasses.h"

#include <algorithm>
#include <cmath>

using fnd::Value;

ShudanDetailCell::ShudanDetailCell(const QString &reuseIdentifier)
    : kit::TableViewCell(kit::CellStyle::Default, reuseIdentifier)
{
    // The services must hold an app configuration before the first cell is made.
    AppConfig &config = *discovery::DiscoveryServices::current().app;
    m_coverView =
        new kit::ImageView(QRectF(QPointF(15, 15), config.bookListImgSize()), contentView());
    m_coverView->setBackgroundColor(config.bookCoverBgColor().current());
    // Counts a margin of 15 above and below the cover: one 80 tall ends at 95 and gives 110.
    m_baseHeight = m_coverView->frame().bottom() + 15;

    const double x = m_coverView->frame().right() + 15;
    const double width = std::max(0.0, bounds().width() - x - 15);
    auto label = [&](double y, double height, double points, const QColor &colour) {
        auto *l = new kit::Label(QRectF(x, y, width, height), contentView());
        l->setAutoresizingMask(kit::FlexibleWidth);
        l->setFont(kit::systemFont(points));
        l->setTextColor(colour);
        return l;
    };
    m_firstLb = label(15, 25, 17, config.bookShelfTitleColor().current());
    m_secondLb = label(m_firstLb->frame().bottom(), 20, 14, config.bookShelfDesColor().current());
    m_thirdLb = label(m_secondLb->frame().bottom(), 20, 14, config.bookShelfDesColor().current());

    m_line = new kit::View(
        QRectF(0, bounds().height() - kBandHeight, bounds().width(), kBandHeight), contentView());
    m_line->setAutoresizingMask(kit::FlexibleWidth | kit::FlexibleTopMargin);
    m_line->setBackgroundColor(LCDeviceInfoManager::colorWithWhite(243).current());

    m_detailLb = new kit::LinkLabel(contentView());
    QFont light = kit::systemFont(15);
    light.setWeight(QFont::Light);
    m_detailLb->setFont(light);
    m_detailLb->setTextColor(LCDeviceInfoManager::colorWithWhite(51).current());
    m_detailLb->setNumberOfLines(0);
    m_detailLb->setLineSpacing(12);
}

// The comment is pinned to the content's edges: below the cover area, 15 from the sides,
// the band and 15 points above the bottom.
void ShudanDetailCell::layoutSubviews()
{
    kit::TableViewCell::layoutSubviews();
    const QRectF content = contentView()->bounds();
    const double x = m_firstLb->frame().x();
    const double width = std::max(0.0, content.width() - x - 15);
    for (kit::Label *l : {m_firstLb, m_secondLb, m_thirdLb})
        l->setFrame(QRectF(x, l->frame().y(), width, l->frame().height()));
    m_line->setFrame(QRectF(0, content.height() - kBandHeight, content.width(), kBandHeight));
    // Takes the height left over, the reverse of heightForWidth: with a cover area of 110 and 177
    // in all, 177 - 110 - 10 - 15 leaves 42 for the text.
    m_detailLb->setFrame(QRectF(15, m_baseHeight, std::max(0.0, content.width() - 30),
                                std::max(0.0, content.height() - m_baseHeight - kBandHeight - 15)));
}

double ShudanDetailCell::heightForWidth(double width)
{
    if (m_detailLb->isHidden()) return m_baseHeight;
    const double text = m_detailLb->sizeThatFits(QSizeF(std::max(0.0, width - 30), 0)).height();
    // Rounded up so that a fraction of a point does not cut the last line: text 41.3 high counts
    // as 42, and 110 + 42 + 10 + 15 makes 177.
    return m_baseHeight + std::ceil(text) + kBandHeight + 15;
}

void ShudanDetailCell::reset(const Value &row, const QString &sourceName)
{
    m_firstLb->setText(row["bookName"].toString());
    m_secondLb->setText(row["author"].toString());
    m_thirdLb->setText(discovery::DiscoveryServices::current().app->formatBookMoreInfo(row, false));
    BookListCellBase::setCoverUrl(m_coverView, row["cover"], sourceName);
    const QString detail = row["detail"].toString();
    m_detailLb->setText(detail);
    // Set both ways on each fill, since a reused cell may have been hidden by an earlier row
    // without a comment.
    m_detailLb->setHidden(detail.isEmpty());
    m_line->setHidden(detail.isEmpty());
}

void ShudanDetailCell::registerCellClass()
{
    ui::registerTableCellClass(QStringLiteral("ShudanDetailCell"),
                               [](const QString &id) { return new ShudanDetailCell(id); });
}
