#pragma once
// The row of a book list ("shudan"): its cover, its title and up to four lines of its
// description. Only a network cover is shown; there is no placeholder.
//
// Main thread only.

#include "discovery/lists/BookListCellBase.h"

class ShudanListCell : public BookListCellBase
{
public:
    explicit ShudanListCell(const QString &reuseIdentifier = {});

    void reset(const fnd::Value &row, const QString &sourceName) override;

    // "ShudanListCell" among the table cell classes.
    static void registerCellClass();
};
