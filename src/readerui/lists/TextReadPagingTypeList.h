#pragma once
// How the text reader turns pages ("tr_turnPageType"): four rows, the current one ticked.
// A new choice makes the reader drop its page container and reopen the current position.
//
// Main thread only.

#include "readerui/lists/ReaderListBase.h"

#include <QPointer>

class ReadVCBase2;

namespace readerui {

class TextReadPagingTypeList : public ReaderListBase
{
public:
    explicit TextReadPagingTypeList(const QRectF &frame);

    ReadVCBase2 *reader() const { return m_reader; }
    void setReader(ReadVCBase2 *reader) { m_reader = reader; }
    const QStringList &arrData() const { return m_arrData; }
    // The stored choice, as the settings store reads it (its default when nothing is stored).
    static int currentType();

    int tableViewNumberOfRowsInSection(kit::TableView *, int) override;
    kit::TableViewCell *tableViewCellForRowAtIndexPath(kit::TableView *,
                                                       const kit::IndexPath &path) override;
    void tableViewDidSelectRowAtIndexPath(kit::TableView *, const kit::IndexPath &path) override;

private:
    QStringList m_arrData;
    QPointer<ReadVCBase2> m_reader;
};

} // namespace readerui
