#pragma once
// What the reader's half-screen lists share: the dark look (rows of 50 points), the
// dismiss handle at the top, and section titles from the remote configuration (the list's
// class name followed by "_sectionHeaderTitle" or "_sectionFooterTitle": a dictionary from
// the section number to the title).
//
// Main thread only.

#include "platform/kit/lists/table_view.h"

namespace readerui {

class ReaderListBase : public kit::TableView,
                       public kit::TableViewDataSource,
                       public kit::TableViewDelegate
{
public:
    static const QColor kBackground; // white 0.21571
    static const QColor kSeparator;  // white 0.172568
    static const QColor kText;       // white 0.8

    // className names the list in the configuration's section titles.
    ReaderListBase(const QRectF &frame, const QString &className);

    QString tableViewTitleForHeaderInSection(kit::TableView *, int section) override;
    QString tableViewTitleForFooterInSection(kit::TableView *, int section) override;

protected:
    // A cell in the lists' look: no selection highlight, white 0.8 text of 16 points.
    static void styleCell(kit::TableViewCell *cell);
    QString sectionTitle(const QString &suffix, int section) const;

private:
    QString m_className;
};

} // namespace readerui
