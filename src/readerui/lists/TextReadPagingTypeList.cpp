/*
 * Shows the page-turning choices and stores the tapped one. The row number is itself the stored
 * value, so the order of m_arrData is part of the setting's meaning: a tap on the third row stores
 * 2. After a change the table is reloaded to move the tick, and the reader, if there is one, is
 * reopened.
 */
#include "readerui/lists/TextReadPagingTypeList.h"
#include "readerui/ChromeServices.h"

#include "core/settings/LCSettingManager.h"
#include "reader/controllers/ReadVCBase2.h"

namespace readerui {

TextReadPagingTypeList::TextReadPagingTypeList(const QRectF &frame)
    : ReaderListBase(frame, QStringLiteral("TextReadPagingTypeList")),
      m_arrData{QStringLiteral("左右平移"), QStringLiteral("仿真翻页"), QStringLiteral("上下平移"),
                QStringLiteral("上下滑动(测试)")}
{
    setShowsVerticalScrollIndicator(false);
    registerCell(QStringLiteral("cellId"), [](const QString &id) {
        auto *cell = new kit::TableViewCell(kit::CellStyle::Value1, id);
        styleCell(cell);
        cell->detailTextLabel()->setFont(kit::systemFont(13));
        cell->detailTextLabel()->setTextColor(QColor(109, 109, 113));
        return cell;
    });
}

int TextReadPagingTypeList::currentType()
{
    // Through the settings store: it drops the stored entry when the value is the default.
    return int(chromeSettings().integerForKey(QStringLiteral("tr_turnPageType")));
}

int TextReadPagingTypeList::tableViewNumberOfRowsInSection(kit::TableView *, int)
{
    return int(m_arrData.size());
}

kit::TableViewCell *
TextReadPagingTypeList::tableViewCellForRowAtIndexPath(kit::TableView *, const kit::IndexPath &path)
{
    kit::TableViewCell *cell = dequeueReusableCellWithIdentifier(QStringLiteral("cellId"));
    cell->textLabel()->setText(m_arrData.value(path.row));
    // A stored value outside 0 to 3 matches no row, so nothing is ticked.
    const bool current = path.row == currentType();
    cell->setAccessoryType(current ? kit::AccessoryType::Checkmark : kit::AccessoryType::None);
    // Both the tick and the remark are set on every pass, since a reused cell still carries those
    // of its former row. Only the last row has a remark, and only while it is not the current
    // choice.
    cell->detailTextLabel()->setText(path.row == 3 && !current ? QStringLiteral("聊胜于无")
                                                               : QString());
    return cell;
}

void TextReadPagingTypeList::tableViewDidSelectRowAtIndexPath(kit::TableView *,
                                                              const kit::IndexPath &path)
{
    // When the store does not take the value, the table and the reader stay as they are.
    if (!chromeSettings().setObject(fnd::Value(qint64(path.row)),
                                    QStringLiteral("tr_turnPageType")))
        return;
    reloadData();
    if (!m_reader) return;
    // The old container goes before the record is reopened, so that the pages are built for the
    // new type.
    m_reader->removePageContainer();
    m_reader->tryOpenRecord(m_reader->dicGoAfterLoadCatalog(), QString());
}

} // namespace readerui
