#pragma once
// Cell and scroll view classes by name, for screens whose cellClass or scrollViewClass
// names them. Only registered names make anything; "UITableViewCell" is the kit's default cell.
//
// Main thread only.

#include <QString>

#include <functional>

#include "platform/kit/lists/collection_view.h"
#include "platform/kit/lists/table_view.h"

namespace ui {

using TableCellFactory = std::function<kit::TableViewCell *(const QString &reuseIdentifier)>;

void registerTableCellClass(const QString &className, TableCellFactory factory);
// An empty factory when the name is not registered.
TableCellFactory tableCellFactory(const QString &className);

// "UICollectionViewCell" is the kit's plain collection cell.
using CollectionCellFactory = kit::CollectionView::CellFactory;
void registerCollectionCellClass(const QString &className, CollectionCellFactory factory);
CollectionCellFactory collectionCellFactory(const QString &className);

// Scroll views by name: kind 0 a table (of the style), 1 a collection
// view (with a flow layout), 2 a plain scroll view.
using ScrollViewFactory = std::function<kit::ScrollView *(int kind, kit::TableStyle style)>;
void registerScrollViewClass(const QString &className, ScrollViewFactory factory);
ScrollViewFactory scrollViewFactory(const QString &className);

} // namespace ui
