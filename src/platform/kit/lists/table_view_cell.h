#pragma once
// A table row in the platform's styles: default (image and title), value-1 (title left,
// detail right), subtitle (title over a smaller detail); accessories (disclosure chevron,
// checkmark, detail button, or any view such as a switch); selection and highlight
// backgrounds; the separator; editing controls and swipe-action buttons placed by the
// table. Cells are reused: prepareForReuse() is called before a cell is handed out again.

#include "platform/kit/controls/controls.h"
#include "platform/kit/views/view.h"

#include <QString>

namespace kit {

enum class CellStyle { Default, Value1, Value2, Subtitle };
enum class AccessoryType {
    None,
    DisclosureIndicator,
    DetailDisclosureButton,
    Checkmark,
    DetailButton
};
enum class SelectionStyle { None, Default };
enum class EditingStyle { None, Delete, Insert };

class TableViewCell : public View
{
public:
    explicit TableViewCell(CellStyle style = CellStyle::Default,
                           const QString &reuseIdentifier = {});
    ~TableViewCell() override;

    CellStyle style() const { return m_style; }
    QString reuseIdentifier() const { return m_reuseId; }
    // Subclasses put their views here; it shifts when editing controls show.
    View *contentView() const { return m_content; }
    Label *textLabel();
    // Only value-1, value-2 and subtitle cells have a detail label.
    Label *detailTextLabel();
    ImageView *imageView();

    AccessoryType accessoryType() const { return m_accessory; }
    void setAccessoryType(AccessoryType type);
    // A custom accessory (a switch) replaces the accessory type; the cell owns it.
    View *accessoryView() const { return m_accessoryView; }
    void setAccessoryView(View *view);
    SelectionStyle selectionStyle() const { return m_selectionStyle; }
    void setSelectionStyle(SelectionStyle style) { m_selectionStyle = style; }
    bool isSelected() const { return m_selected; }
    void setSelected(bool selected, bool animated = false);
    bool isHighlighted() const { return m_highlighted; }
    void setHighlighted(bool highlighted, bool animated = false);
    // A view shown behind the content while selected (a default grey one otherwise).
    void setSelectedBackgroundView(View *view);
    // Where the separator line starts and ends.
    double separatorInsetLeft = 16;
    double separatorInsetRight = 0;
    bool showsSeparator = true;
    QColor separatorColor = QColor(198, 198, 200);

    // Resets the state a reused cell must not carry over (text, images, accessory, selection).
    virtual void prepareForReuse();
    // The height the cell needs at a width, for self-sizing rows.
    virtual double heightForWidth(double width);

    // Set by the table. A row may show the reorder handle without the delete control (a
    // table whose rows move while editing but are not deleted there).
    bool isEditing() const { return m_editing; }
    void setEditing(bool editing, bool showsReorder = false, bool multiSelect = false);
    // How far the swipe actions show (0 = closed); the table drives it.
    double swipeOffset() const { return m_swipe; }

protected:
    void layoutSubviews() override;
    void draw(QPainter &p, const QRectF &rect) override;

private:
    friend class TableView;
    void setSwipeOffset(double offset);
    void paintAccessory(QPainter &p, const QRectF &box) const;

    CellStyle m_style;
    QString m_reuseId;
    View *m_content;
    Label *m_text = nullptr;
    Label *m_detail = nullptr;
    ImageView *m_image = nullptr;
    AccessoryType m_accessory = AccessoryType::None;
    View *m_accessoryView = nullptr;
    View *m_selectedBackground = nullptr;
    SelectionStyle m_selectionStyle = SelectionStyle::Default;
    bool m_selected = false;
    bool m_highlighted = false;
    bool m_editing = false;
    bool m_reorder = false;
    bool m_multiSelect = false;
    double m_swipe = 0;
    View *m_actions = nullptr; // swipe-action buttons, behind the content
};

} // namespace kit
