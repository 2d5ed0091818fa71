/*
 * Keeps three separate tables from class name to factory, for table cells, collection cells and
 * scroll views, so one name can stand in each. Registering fills a table, and a lookup returns a
 * copy of the factory for the caller to run.
 */
#include "ui/bases/CellClasses.h"

#include "platform/kit/lists/table_view_cell.h"

#include <QHash>

namespace ui {

namespace {

QHash<QString, TableCellFactory> &tableCells()
{
    // Built on first use, so a registration made during static initialisation already finds the
    // table with its default entry.
    static QHash<QString, TableCellFactory> cells{
        {QStringLiteral("UITableViewCell"),
         [](const QString &id) { return new kit::TableViewCell(kit::CellStyle::Default, id); }}};
    return cells;
}

} // namespace

void registerTableCellClass(const QString &className, TableCellFactory factory)
{
    // Registering a name again replaces its factory, the default one included.
    tableCells().insert(className, std::move(factory));
}

TableCellFactory tableCellFactory(const QString &className)
{
    return tableCells().value(className);
}

namespace {

QHash<QString, CollectionCellFactory> &collectionCells()
{
    static QHash<QString, CollectionCellFactory> cells{
        {QStringLiteral("UICollectionViewCell"),
         [](const QString &id) { return new kit::CollectionViewCell(id); }}};
    return cells;
}

} // namespace

void registerCollectionCellClass(const QString &className, CollectionCellFactory factory)
{
    collectionCells().insert(className, std::move(factory));
}

CollectionCellFactory collectionCellFactory(const QString &className)
{
    return collectionCells().value(className);
}

namespace {

QHash<QString, ScrollViewFactory> &scrollViews()
{
    // Starts empty: no scroll view has a default name.
    static QHash<QString, ScrollViewFactory> views;
    return views;
}

} // namespace

void registerScrollViewClass(const QString &className, ScrollViewFactory factory)
{
    scrollViews().insert(className, std::move(factory));
}

ScrollViewFactory scrollViewFactory(const QString &className)
{
    // An unknown name gives an empty factory, which must be tested before it is called.
    return scrollViews().value(className);
}

} // namespace ui
