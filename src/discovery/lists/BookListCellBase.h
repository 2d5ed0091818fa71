#pragma once
// The book row of the book lists: the cover on the left, the title, and below it the
// book's facts and description in up to three lines. resetBookCover() is how every cover
// of the book screens is shown: a network cover, the "localCover" picture in the book's
// folder, or a placeholder with the book name's first character.
//
// Main thread only.

#include "platform/foundation/value.h"
#include "platform/kit/lists/table_view_cell.h"

class BookListCellBase : public kit::TableViewCell
{
public:
    // Always of subtitle style.
    explicit BookListCellBase(const QString &reuseIdentifier = {});

    kit::Label *titleLb() const { return m_titleLb; }
    kit::Label *detailLb() const { return m_detailLb; }
    // The cover.
    kit::ImageView *coverView() const { return m_coverView; }

    // row: one of the list of the source sourceName, whose cookie partition fetches its cover.
    virtual void reset(const fnd::Value &row, const QString &sourceName);
    static void resetBookCover(kit::ImageView *view, const fnd::Value &book,
                               const QString &sourceName);
    // A network cover ("http..."), or none for any other value, fetched in the source's
    // cookie partition; the view's earlier load stops first (reused cells).
    static void setCoverUrl(kit::ImageView *view, const fnd::Value &cover,
                            const QString &sourceName);

    // "BookListCellBase" among the table cell classes.
    static void registerCellClass();

protected:
    // The labels take the width right of the cover, whatever width the cell was made with.
    void layoutSubviews() override;

    kit::ImageView *m_coverView;
    kit::Label *m_titleLb;
    kit::Label *m_detailLb;
};
