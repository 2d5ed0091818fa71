/*
 * Adapts the shared book row to a book list: the constructor reshapes the description label once,
 * and reset refills the texts and the cover for each row shown.
 */
#include "discovery/lists/ShudanListCell.h"

#include "platform/kit/controls/controls.h"
#include "ui/bases/CellClasses.h"

using fnd::Value;

ShudanListCell::ShudanListCell(const QString &reuseIdentifier) : BookListCellBase(reuseIdentifier)
{
    const QRectF title = m_titleLb->frame();
    // Keeps the title's left edge and width; 40 + 70 puts the bottom at 110.
    m_detailLb->setFrame(QRectF(title.x(), 40, title.width(), 70));
    m_detailLb->setNumberOfLines(4);
}

void ShudanListCell::reset(const Value &row, const QString &sourceName)
{
    m_titleLb->setText(row["title"].toString());
    m_detailLb->setText(row["detail"].toString());
    setCoverUrl(m_coverView, row["cover"], sourceName);
}

void ShudanListCell::registerCellClass()
{
    ui::registerTableCellClass(QStringLiteral("ShudanListCell"),
                               [](const QString &id) { return new ShudanListCell(id); });
}
