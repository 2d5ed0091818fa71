#pragma once
// The text reader's theme chooser: preset themes (plain colours and textures) and free text
// and background colours as strips of round swatches, the custom-theme actions, and the
// user's saved themes with the current one ticked. Themes change through the theme store
// and the reader's theme event (themeEvent: a theme id, 298 to apply a changed colour);
// the list posts nothing itself.
//
// Main thread only.

#include "readerui/lists/ReaderListBase.h"

#include <functional>

namespace kit {
class ImageView;
class ScrollView;
} // namespace kit
class LCAdaptionControl_Button;

namespace readerui {

class TextReadThemeList : public ReaderListBase
{
    Q_OBJECT

public:
    explicit TextReadThemeList(const QRectF &frame);

    // The reader's theme event (onToolBarThemeEventByTag).
    std::function<void(qint64 tag)> themeEvent;

    // Places the selection ring on the current theme's swatch, then reloads.
    void reloadData();
    kit::ScrollView *createScrollView(const fnd::Array &entries);
    void onScrollViewBtnEvent(LCAdaptionControl_Button *button);
    kit::ImageView *selectedView() const { return m_selectedView; }
    kit::ScrollView *bgColorScrollView() const { return m_bgColorScrollView; }
    kit::ScrollView *textColorScrollView() const { return m_textColorScrollView; }
    kit::ScrollView *chunThemeScrollView() const { return m_chunThemeScrollView; }
    kit::ScrollView *wenliThemeScrollView() const { return m_wenliThemeScrollView; }

    int numberOfSectionsInTableView(kit::TableView *) override;
    int tableViewNumberOfRowsInSection(kit::TableView *, int section) override;
    kit::TableViewCell *tableViewCellForRowAtIndexPath(kit::TableView *,
                                                       const kit::IndexPath &path) override;
    void tableViewDidSelectRowAtIndexPath(kit::TableView *, const kit::IndexPath &path) override;
    std::vector<kit::TableViewRowAction>
    tableViewEditActionsForRowAtIndexPath(kit::TableView *, const kit::IndexPath &path) override;

    // The delete action of a saved theme's row.
    void deleteCustomTheme(int row);

private:
    void moveRing(kit::View *to);

    kit::ScrollView *m_bgColorScrollView = nullptr;
    kit::ScrollView *m_textColorScrollView = nullptr;
    kit::ScrollView *m_chunThemeScrollView = nullptr;
    kit::ScrollView *m_wenliThemeScrollView = nullptr;
    kit::ImageView *m_selectedView = nullptr;
    std::vector<QStringList> m_arrUseCellTitle;
    std::vector<std::vector<kit::ScrollView *>> m_arrUseScrollView;
    fnd::Array m_arrRmdList;
};

} // namespace readerui
