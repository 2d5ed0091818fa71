#pragma once
// Cell classes by name, for screens whose cellClass names the cell they list. Only
// registered names make cells; "UITableViewCell" is the kit's default cell.
//
// Main thread only.

#include <QString>

#include <functional>

namespace kit { class TableViewCell; }

namespace ui {

using TableCellFactory = std::function<kit::TableViewCell *(const QString &reuseIdentifier)>;

void registerTableCellClass(const QString &className, TableCellFactory factory);
// Nullptr-answering factory when the name is not registered.
TableCellFactory tableCellFactory(const QString &className);

} // namespace ui
