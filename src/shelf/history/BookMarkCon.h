#pragma once
// "书签": one book's bookmarks by chapter (latest chapter first, within a chapter the
// furthest position first). A row opens the reader at the bookmark; a swipe deletes it.
//
// Main thread only.

#include "ui/bases/LCTableViewControllerBase.h"

class BookMarkCon : public LCTableViewControllerBase_Plain
{
    Q_OBJECT
    Q_PROPERTY(fnd::Dict dicFatBook READ dicFatBook WRITE setDicFatBook)

public:
    static BookMarkCon *create() { return ui::createScreen<BookMarkCon>(); }

    fnd::Dict dicFatBook() const { return m_dicFatBook; }
    void setDicFatBook(const fnd::Dict &book) { m_dicFatBook = book; }

    // The text of one bookmark's row.
    static QString rowText(const fnd::Value &bookMark, double now);

    int numberOfSectionsInTableView(kit::TableView *table) override;
    int tableViewNumberOfRowsInSection(kit::TableView *table, int section) override;
    QString tableViewTitleForHeaderInSection(kit::TableView *table, int section) override;
    kit::TableViewCell *tableViewCellForRowAtIndexPath(kit::TableView *table,
                                                       const kit::IndexPath &path) override;
    double tableViewHeightForRowAtIndexPath(kit::TableView *, const kit::IndexPath &) override
    {
        return 120;
    }
    void tableViewDidSelectRowAtIndexPath(kit::TableView *table,
                                          const kit::IndexPath &path) override;
    bool tableViewCanEditRowAtIndexPath(kit::TableView *, const kit::IndexPath &) override
    {
        return true;
    }
    void tableViewCommitEditingStyleForRowAtIndexPath(kit::TableView *table,
                                                      kit::EditingStyle style,
                                                      const kit::IndexPath &path) override;

protected:
    void viewDidLoad() override;

private:
    void reloadMarks();
    fnd::Value markAt(const kit::IndexPath &path);

    fnd::Dict m_dicFatBook;
};
