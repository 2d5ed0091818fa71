#pragma once
// The books of one book list, from the source's "shudanDetail" action, each with the list's
// comment on it. A tap opens the book detail (by class name, "BookDetailController") when
// the row names a book and its author; a row whose name is missing or holds punctuation,
// or that has no author, opens a search for the name instead ("BookSearchController").
//
// Rows with a comment are as tall as the comment needs: measured once per row on a
// template cell at the table's width (a new width measures again).
//
// Main thread only.

#include "discovery/lists/LPNetListBase.h"
#include "discovery/lists/RowHeightCache.h"

#include <memory>

class ShudanDetailCell;

class ShudanDetailCon : public LPNetListBase
{
    Q_OBJECT
    Q_PROPERTY(QString sourceName READ sourceName WRITE setSourceName)
    Q_PROPERTY(fnd::Value dicShudanInfo READ dicShudanInfo WRITE setDicShudanInfo)
    Q_PROPERTY(bool fromSearch READ fromSearch WRITE setFromSearch)

public:
    static ShudanDetailCon *create() { return ui::createScreen<ShudanDetailCon>(); }
    ShudanDetailCon();
    ~ShudanDetailCon() override;

    QString sourceName() const { return m_sourceName; }
    void setSourceName(const QString &v) { m_sourceName = v; }
    // The book-list row that was opened.
    fnd::Value dicShudanInfo() const { return m_dicShudanInfo; }
    void setDicShudanInfo(const fnd::Value &v) { m_dicShudanInfo = v; }
    // Opened from a book-list search.
    bool fromSearch() const { return m_fromSearch; }
    void setFromSearch(bool v) { m_fromSearch = v; }

    void setArrBaseData(const fnd::Value &data) override;
    void jsNetListQuery(fnd::Dict parserParams, fnd::Dict userInfo) override;
    void configCell(ShudanDetailCell *cell, const kit::IndexPath &path);
    double tableViewHeightForRowAtIndexPath(kit::TableView *table,
                                            const kit::IndexPath &path) override;
    kit::TableViewCell *tableViewCellForRowAtIndexPath(kit::TableView *table,
                                                       const kit::IndexPath &path) override;
    void tableViewDidSelectRowAtIndexPath(kit::TableView *table,
                                          const kit::IndexPath &path) override;

protected:
    void viewDidLoad() override;
    void viewDidAppear(bool animated) override;

private:
    void show(kit::ViewController *screen);

    QString m_sourceName;
    fnd::Value m_dicShudanInfo;
    bool m_fromSearch = false;
    RowHeightCache m_heights;
    std::unique_ptr<ShudanDetailCell> m_template;
};
