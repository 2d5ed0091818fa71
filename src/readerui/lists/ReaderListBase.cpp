/*
 * Gives a half-screen list its dark look and finds its section titles in the configuration. The
 * constructor makes the view its own data source and delegate, so a subclass supplies rows by
 * overriding those methods. Header and footer titles both go through sectionTitle, which needs the
 * class name given at construction.
 */
#include "readerui/lists/ReaderListBase.h"
#include "readerui/ChromeServices.h"

#include "core/config/LCLocalConfigBase.h"
#include "readerui/toolbar/ToolBarCreator.h"

namespace readerui {

const QColor ReaderListBase::kBackground = QColor::fromRgbF(0.21571f, 0.21571f, 0.21571f);
const QColor ReaderListBase::kSeparator = QColor::fromRgbF(0.172568f, 0.172568f, 0.172568f);
const QColor ReaderListBase::kText = QColor::fromRgbF(0.8f, 0.8f, 0.8f);

ReaderListBase::ReaderListBase(const QRectF &frame, const QString &className)
    : kit::TableView(frame, kit::TableStyle::Grouped), m_className(className)
{
    setBackgroundColor(kBackground);
    separatorColor = kSeparator;
    rowHeight = 50;
    setDataSource(this);
    setDelegate(this);
    ToolBarCreator::sharedInstance().addLineBackBtnToView(this);
}

// Looks up the class name plus the suffix, then the section number as text: section 1 of
// "TextReadPaibanList" takes entry "1" of "TextReadPaibanList_sectionHeaderTitle". A title that is
// absent or not text gives an empty string.
QString ReaderListBase::sectionTitle(const QString &suffix, int section) const
{
    const fnd::Value titles =
        chromeConfig().getConfigDefaultCusKeys(m_className + suffix, fnd::Value(), fnd::Value());
    const fnd::Value title = titles.dict().value(QString::number(section));
    return title.isText() ? title.text() : QString();
}

QString ReaderListBase::tableViewTitleForHeaderInSection(kit::TableView *, int section)
{
    return sectionTitle(QStringLiteral("_sectionHeaderTitle"), section);
}

QString ReaderListBase::tableViewTitleForFooterInSection(kit::TableView *, int section)
{
    return sectionTitle(QStringLiteral("_sectionFooterTitle"), section);
}

void ReaderListBase::styleCell(kit::TableViewCell *cell)
{
    cell->setSelectionStyle(kit::SelectionStyle::None);
    cell->setBackgroundColor(kBackground);
    cell->separatorColor = kSeparator;
    cell->textLabel()->setFont(kit::systemFont(16));
    cell->textLabel()->setTextColor(kText);
}

} // namespace readerui
