#pragma once
// One result row of the search: the cover (loaded through the image loader), the title,
// the author, the latest chapter and the number of sites that have the book.
//
// Main thread only.

#include "platform/foundation/value.h"
#include "platform/kit/lists/table_view_cell.h"

class SearchBookCell : public kit::TableViewCell
{
public:
    SearchBookCell();
    void reset(const fnd::Dict &book);

    kit::Label *nameLabel() const { return m_name; }
    kit::ImageView *coverView() const { return m_cover; }
    kit::Label *sourcesLabel() const { return m_sources; }

protected:
    void layoutSubviews() override;

private:
    kit::ImageView *m_cover;
    kit::Label *m_name;
    kit::Label *m_author;
    kit::Label *m_latest;
    kit::Label *m_sources;
};
