#pragma once
// The text reader's theme chooser: preset themes (plain colours and textures) and free text
// and background colours as strips of round swatches, the custom-theme editor (colours,
// background picture and its fill, saving under a name), and the user's saved themes with
// the current one ticked, each shareable as a ".qms" file. Themes change through the theme store
// and the reader's theme event (themeEvent: a theme id, 298 to apply a changed colour);
// the list posts nothing itself.
//
// Main thread only.

#include "platform/kit/application/pickers.h"
#include "readerui/lists/ReaderListBase.h"

#include <functional>

namespace kit {
class ImageView;
class ScrollView;
} // namespace kit
class LCAdaptionControl_Button;

namespace readerui {

class TextReadThemeList : public ReaderListBase, public kit::ImagePickerDelegate
{
    Q_OBJECT

public:
    explicit TextReadThemeList(const QRectF &frame);
    ~TextReadThemeList() override;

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
    // A row with actions opens them by a swipe or a right click.
    bool tableViewCanEditRowAtIndexPath(kit::TableView *table, const kit::IndexPath &path) override
    {
        return !tableViewEditActionsForRowAtIndexPath(table, path).empty();
    }
    std::vector<kit::TableViewRowAction>
    tableViewEditActionsForRowAtIndexPath(kit::TableView *, const kit::IndexPath &path) override;

    // The delete action of a saved theme's row.
    void deleteCustomTheme(int row);
    // The share action of a saved theme's row.
    void shareCustomTheme(int row);

    // ---- The custom-theme editor (section 2)
    // "自定义颜色": the dialog of text, background and header colours.
    void editColors();
    // Its "确定": each field that reads as a colour is stored; false (and a HUD) when none does.
    bool applyColors(const QString &text, const QString &background, const QString &header);
    // "自定义背景图片": the photo picker.
    void pickBackgroundImage();
    // A picked picture becomes the current theme's background: the file is copied, never
    // moved (it is the user's). The error text, or empty.
    QString useBackgroundImage(const QString &path);
    // "自定义背景图片样式": the fill choices (anchor: the row).
    void chooseImageStyle(kit::View *anchor);
    void applyImageStyle(int style);
    // "保存当前主题": asks for a name.
    void saveCurrentTheme();
    // Saves the current theme under the name (trimmed, 1 to 19 characters); false when refused.
    bool saveCurrentThemeAs(const QString &name);
    // A theme colour ("r,g,b" or a grey "v") as the fields show it: "#RRGGBB", or empty.
    static QString colorHexStringFromRgb(const QString &rgb);

    void imagePickerDidFinish(kit::ImagePickerController *picker, const QImage &image,
                              const fnd::Dict &info) override;
    void imagePickerDidCancel(kit::ImagePickerController *picker) override;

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
