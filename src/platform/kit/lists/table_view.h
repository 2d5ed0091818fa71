#pragma once
// A virtualised table in the platform's manner. Only the rows in view (plus a small margin)
// have cells; cells leaving the view go to a reuse pool by identifier and come back from
// dequeue. Heights come from the delegate, a fixed row height, or the cells themselves
// (automatic, with an estimate for rows not measured yet and a cache of measured heights).
// Plain tables pin section headers while their section scrolls; grouped tables have the
// settings look. Updates (insert, delete, reload, move) keep the cells of unchanged rows.
//
// The data source and delegate methods are named after the platform's selectors. Methods
// answering a height return kAutomaticDimension (-1) to mean "use the table's setting".

#include "platform/kit/lists/index_path.h"
#include "platform/kit/lists/scroll_view.h"
#include "platform/kit/lists/table_view_cell.h"

#include <QColor>
#include <QStringList>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <vector>

namespace kit {

class TableView;
class TableIndexBar;

constexpr double kAutomaticDimension = -1;

enum class TableStyle { Plain, Grouped };

// A swipe (or editing) action of a row.
struct TableViewRowAction
{
    enum Style { Destructive, Normal };
    Style style = Destructive;
    QString title;
    QColor backgroundColor; // invalid: red for destructive, grey otherwise
    std::function<void(const IndexPath &)> handler;

    // The red "删除" action of a row.
    static TableViewRowAction deletion(std::function<void(const IndexPath &)> handler)
    {
        return {Destructive, QStringLiteral("删除"), QColor(), std::move(handler)};
    }
};

class TableViewDataSource
{
public:
    virtual ~TableViewDataSource() = default;
    virtual int numberOfSectionsInTableView(TableView *) { return 1; }
    virtual int tableViewNumberOfRowsInSection(TableView *, int section) = 0;
    virtual TableViewCell *tableViewCellForRowAtIndexPath(TableView *, const IndexPath &) = 0;
    virtual QString tableViewTitleForHeaderInSection(TableView *, int) { return {}; }
    virtual QString tableViewTitleForFooterInSection(TableView *, int) { return {}; }
    virtual bool tableViewCanEditRowAtIndexPath(TableView *, const IndexPath &) { return false; }
    virtual void tableViewCommitEditingStyleForRowAtIndexPath(TableView *, EditingStyle,
                                                              const IndexPath &)
    {
    }
    virtual bool tableViewCanMoveRowAtIndexPath(TableView *, const IndexPath &) { return false; }
    virtual void tableViewMoveRowAtIndexPathToIndexPath(TableView *, const IndexPath &,
                                                        const IndexPath &)
    {
    }
    virtual QStringList sectionIndexTitlesForTableView(TableView *) { return {}; }
    // The section an index title jumps to (the index itself by default).
    virtual int tableViewSectionForSectionIndexTitleAtIndex(TableView *, const QString &, int index)
    {
        return index;
    }
};

class TableViewDelegate : public ScrollViewDelegate
{
public:
    virtual double tableViewHeightForRowAtIndexPath(TableView *, const IndexPath &)
    {
        return kAutomaticDimension;
    }
    virtual double tableViewHeightForHeaderInSection(TableView *, int)
    {
        return kAutomaticDimension;
    }
    virtual double tableViewHeightForFooterInSection(TableView *, int)
    {
        return kAutomaticDimension;
    }
    // Views replace the titles; the table owns what it is given.
    virtual View *tableViewViewForHeaderInSection(TableView *, int) { return nullptr; }
    virtual View *tableViewViewForFooterInSection(TableView *, int) { return nullptr; }
    virtual void tableViewWillDisplayCellForRowAtIndexPath(TableView *, TableViewCell *,
                                                           const IndexPath &)
    {
    }
    virtual void tableViewDidEndDisplayingCellForRowAtIndexPath(TableView *, TableViewCell *,
                                                                const IndexPath &)
    {
    }
    virtual bool tableViewShouldHighlightRowAtIndexPath(TableView *, const IndexPath &)
    {
        return true;
    }
    virtual void tableViewDidSelectRowAtIndexPath(TableView *, const IndexPath &) {}
    virtual void tableViewDidDeselectRowAtIndexPath(TableView *, const IndexPath &) {}
    virtual EditingStyle tableViewEditingStyleForRowAtIndexPath(TableView *, const IndexPath &)
    {
        return EditingStyle::Delete;
    }
    // Empty: a single destructive "删除" that commits the delete editing style.
    virtual std::vector<TableViewRowAction> tableViewEditActionsForRowAtIndexPath(TableView *,
                                                                                  const IndexPath &)
    {
        return {};
    }
};

class TableView : public ScrollView
{
public:
    using CellFactory = std::function<TableViewCell *(const QString &reuseIdentifier)>;

    explicit TableView(const QRectF &frame = QRectF(), TableStyle style = TableStyle::Plain,
                       View *parent = nullptr);
    ~TableView() override;

    TableStyle style() const { return m_style; }
    TableViewDataSource *dataSource() const { return m_dataSource; }
    void setDataSource(TableViewDataSource *source);
    TableViewDelegate *delegate() const { return m_delegate; }
    // Also the scroll view's delegate.
    void setDelegate(TableViewDelegate *delegate);

    // Heights: a fixed value, or kAutomaticDimension (cells measure themselves; rows not
    // measured yet count the estimate).
    double rowHeight = 44;
    double estimatedRowHeight = 44;
    double sectionHeaderHeight = kAutomaticDimension;
    double sectionFooterHeight = kAutomaticDimension;
    QColor separatorColor = QColor(198, 198, 200);
    bool showsSeparators = true;

    // Reuse: register a factory (dequeue always answers a cell) or make cells yourself
    // when dequeue answers nullptr.
    void registerCell(const QString &reuseIdentifier, CellFactory factory);
    TableViewCell *dequeueReusableCellWithIdentifier(const QString &reuseIdentifier);
    TableViewCell *dequeueReusableCell(const QString &reuseIdentifier, const IndexPath &);

    // Views above the first and below the last section (owned; their heights are kept).
    View *tableHeaderView() const { return m_tableHeader; }
    void setTableHeaderView(View *view);
    View *tableFooterView() const { return m_tableFooter; }
    void setTableFooterView(View *view);
    // Behind the rows, filling the visible area (an empty-state view).
    View *backgroundView() const { return m_background; }
    void setBackgroundView(View *view);

    void reloadData();
    void reloadRowsAtIndexPaths(const std::vector<IndexPath> &paths, RowAnimation animation);
    void reloadSections(const std::vector<int> &sections, RowAnimation animation);
    void insertRowsAtIndexPaths(const std::vector<IndexPath> &paths, RowAnimation animation);
    void deleteRowsAtIndexPaths(const std::vector<IndexPath> &paths, RowAnimation animation);
    void insertSections(const std::vector<int> &sections, RowAnimation animation);
    void deleteSections(const std::vector<int> &sections, RowAnimation animation);
    void moveRowAtIndexPath(const IndexPath &from, const IndexPath &to);
    // Between begin and end, deletes count in the old order and inserts in the new.
    void beginUpdates();
    void endUpdates();
    void performBatchUpdates(const std::function<void()> &updates,
                             const std::function<void(bool)> &completion = {});

    int numberOfSections() const { return int(m_sections.size()); }
    int numberOfRowsInSection(int section) const;
    TableViewCell *cellForRowAtIndexPath(const IndexPath &path) const;
    std::optional<IndexPath> indexPathForCell(const TableViewCell *cell) const;
    std::optional<IndexPath> indexPathForRowAtPoint(const QPointF &contentPoint) const;
    std::vector<TableViewCell *> visibleCells() const;
    std::vector<IndexPath> indexPathsForVisibleRows() const;
    QRectF rectForRowAtIndexPath(const IndexPath &path) const;
    QRectF rectForSection(int section) const;
    void scrollToRowAtIndexPath(const IndexPath &path, ScrollPosition position, bool animated);

    bool allowsSelection = true;
    bool allowsMultipleSelection = false;
    bool allowsSelectionDuringEditing = false;
    bool allowsMultipleSelectionDuringEditing = false;
    std::optional<IndexPath> indexPathForSelectedRow() const;
    std::vector<IndexPath> indexPathsForSelectedRows() const;
    void selectRowAtIndexPath(const IndexPath &path, bool animated, ScrollPosition position);
    void deselectRowAtIndexPath(const IndexPath &path, bool animated);

    bool isEditing() const { return m_editing; }
    void setEditing(bool editing, bool animated = false);
    // Opens a row's swipe actions as a left swipe would, or closes any open row.
    void showSwipeActionsForRow(const IndexPath &path);
    void hideSwipeActions();
    std::optional<IndexPath> swipedRow() const { return m_swiped; }

    // The section index at the right edge (from the data source).
    QColor sectionIndexColor = QColor(0, 122, 255);
    void scrollToSectionIndex(int index);

protected:
    void contentOffsetChanged() override;
    void layoutSubviews() override;
    bool touchKeepsContentStill(const QPointF &contentPoint) const override;

private:
    friend class TableIndexBar;
    struct Section
    {
        int rows = 0;
        double top = 0;
        double header = 0;
        double footer = 0;
        // Titles whose bars the table makes, when the section comes into view.
        QString headerTitle, footerTitle;
        View *headerView = nullptr;
        View *footerView = nullptr;
        std::vector<double> heights; // measured or given; < 0 = not measured yet
        std::vector<double> rowTops; // prefix sums, from the section's first row
        double rowsHeight = 0;
    };
    struct Change
    {
        enum Kind {
            InsertRows,
            DeleteRows,
            ReloadRows,
            InsertSections,
            DeleteSections,
            ReloadSections
        };
        Kind kind;
        std::vector<IndexPath> paths;
        std::vector<int> sections;
        RowAnimation animation = RowAnimation::Automatic;
    };

    void setupGestures();
    void rebuildSections();
    // Fills m_sections[i] from the data source.
    void buildSection(int i);
    // Sections added after the last and nothing else changed: only those are built.
    bool appendSections(const class ListUpdate &update, RowAnimation animation);
    void relayout();
    void recomputeSection(Section &s);
    void positionSections();
    double rowHeightAt(const Section &s, int row) const;
    void tile();
    void placeHeaders();
    // The height of a title bar the table makes.
    double titleHeight(const QString &title, bool footer, double width);
    // A title bar for a section in view: a spare one, or a new one.
    View *takeTitleBar(const QString &title, bool footer);
    TableViewCell *makeCell(const IndexPath &path);
    void recycle(TableViewCell *cell, const IndexPath &path);
    void recycleAll();
    void applyChanges(std::vector<Change> changes);
    using PathMap = std::function<std::optional<IndexPath>(const IndexPath &)>;
    void remap(const PathMap &map, const std::vector<IndexPath> &reloaded, RowAnimation animation);
    void rebuildSectionsKeeping(const std::vector<Section> &old, const PathMap &map,
                                const std::vector<IndexPath> &reloaded);
    double contentWidth() const;
    void onTap();
    void onSwipe();
    void onReorder();
    bool onReorderGrip(const QPointF &contentPoint) const;
    void selectByUser(const IndexPath &path);
    std::vector<TableViewRowAction> actionsFor(const IndexPath &path);
    double buildActionButtons(TableViewCell *cell, const IndexPath &path);
    void updateIndexBar();

    TableStyle m_style;
    TableViewDataSource *m_dataSource = nullptr;
    TableViewDelegate *m_delegate = nullptr;
    std::vector<Section> m_sections;
    // Title bars the table made that no section in view shows, and one that only measures.
    std::vector<View *> m_spareTitles;
    View *m_titleMeasure = nullptr;
    bool m_loaded = false;
    std::map<IndexPath, TableViewCell *> m_visible;
    std::map<QString, std::vector<TableViewCell *>> m_pool;
    std::map<QString, CellFactory> m_factories;
    std::vector<IndexPath> m_selected;
    View *m_tableHeader = nullptr;
    View *m_tableFooter = nullptr;
    View *m_background = nullptr;
    int m_updateDepth = 0;
    std::vector<Change> m_pending;
    bool m_editing = false;
    std::optional<IndexPath> m_swiped;
    class PanGestureRecognizer *m_swipePan = nullptr;
    class TapGestureRecognizer *m_tap = nullptr;
    std::optional<IndexPath> m_swipeRow;
    double m_swipeStart = 0;
    double m_swipeWidth = 0;
    TableIndexBar *m_indexBar = nullptr;
    class PanGestureRecognizer *m_reorderPan = nullptr;
    std::optional<IndexPath> m_moving; // the row being dragged by its grip
    QRectF m_movingFrom;
    bool m_tiling = false;
};

} // namespace kit
