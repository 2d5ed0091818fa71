#pragma once
// One review item as the review lists show it: the author's picture and name, an
// information line (age or date, reply count, extra text), the score in the card style,
// and the review's title and text. Book names written between 《 and 》 in the text become
// links to "locallinkSearchBook://" + the name, URL-encoded; a tap hands the link, as text,
// to the action-item runner, which opens the search for that name.
//
// Two looks: the compact list style (0: picture, name and information share the top row)
// and the card style (any other value: information under the text, the score on the top
// row, a grey band closing the card). A view changes look when it is reset with another
// style, so a reused cell always shows the style of its row.
//
// Main thread only.

#include "platform/foundation/value.h"
#include "platform/kit/lists/table_view_cell.h"

namespace kit {
class ImageView;
class Label;
class LinkLabel;
} // namespace kit

class ShupingView : public kit::View
{
public:
    explicit ShupingView(const QRectF &frame, kit::View *parent = nullptr);

    kit::LinkLabel *detailLb() const { return m_detailLb; }
    kit::ImageView *imageView() const { return m_imageView; }
    kit::Label *moreInfoLb() const { return m_moreInfoLb; }
    // Card style only (nullptr before the first card).
    kit::Label *scoreLb() const { return m_scoreLb; }
    kit::Label *nameLb() const { return m_nameLb; }
    // Card style only (nullptr before the first card).
    kit::View *line() const { return m_line; }
    // Seconds since 1970 when the subviews were made; ages are counted from it.
    double curTime() const { return m_curTime; }

    // item: a comment of the source sourceName, whose cookie partition fetches its avatar.
    void reset(const fnd::Value &item, qint64 listStyle, const QString &sourceName);
    // The height an item needs at a width in a style.
    static double heightForItem(const fnd::Value &item, qint64 listStyle, double width);

    // The review's text ("title", a line break and "detail"), its links (start, length,
    // address) and the information line, as reset() shows them.
    static QString detailText(const fnd::Value &item);
    struct Link
    {
        int start = 0;
        int length = 0;
        QString address;
    };
    static std::vector<Link> bookLinks(const QString &text);
    static QString moreInfoText(const fnd::Value &item, bool card, double now);

protected:
    void layoutSubviews() override;

private:
    void createView(qint64 listStyle);
    void applyStyle(bool card);

    kit::LinkLabel *m_detailLb = nullptr;
    kit::ImageView *m_imageView = nullptr;
    kit::Label *m_moreInfoLb = nullptr;
    kit::Label *m_scoreLb = nullptr;
    kit::Label *m_nameLb = nullptr;
    kit::View *m_line = nullptr;
    double m_curTime = 0;
    bool m_card = false;
};

// The review row: one ShupingView filling the content view.
class ShupingListCell : public kit::TableViewCell
{
public:
    explicit ShupingListCell(const QString &reuseIdentifier = {});
    ShupingView *shupingView() const { return m_view; }
    void setShupingView(ShupingView *view);
    double heightForWidth(double width) override;

    // "ShupingListCell" among the table cell classes.
    static void registerCellClass();

private:
    ShupingView *m_view = nullptr;
    fnd::Value m_item;
    qint64 m_style = 0;
    friend class ShupingListCon;
};
