#pragma once
// The filter panel: one row of tappable words per filter group, the chosen word of each
// group highlighted, a small dot between words, laid out left-aligned over the cell-aligned
// flow layout. Its height follows its content; a short panel (a row or two) gets a hairline
// at its bottom. Item widths are measured once per set of groups.
//
// Main thread only.

#include "platform/kit/lists/collection_view.h"
#include "ui/widgets/LCFilterView.h"

#include <QFont>
#include <QHash>

namespace kit {
class Label;
}

class LCFilterPannelCell : public kit::CollectionViewCell
{
public:
    explicit LCFilterPannelCell(const QString &reuseIdentifier = {});

    kit::Label *titleLb() const { return m_titleLb; }
    kit::View *dotView() const { return m_dotView; }
    QString Value() const { return m_value; }
    void setValue(const QString &v) { m_value = v; }
    QString key() const { return m_key; }
    void setKey(const QString &v) { m_key = v; }
    // The chosen look: the label's highlighted colour.
    bool titleHighlighted() const { return m_titleHighlighted; }
    void setTitleHighlighted(bool on);

protected:
    void layoutSubviews() override;

private:
    kit::Label *m_titleLb;
    kit::View *m_dotView;
    QString m_value;
    QString m_key;
    bool m_titleHighlighted = false;
};

class LCFilterPannel : public kit::CollectionView,
                       public LCFilterView,
                       public kit::CollectionViewDataSource,
                       public kit::CollectionViewDelegate
{
public:
    // As wide as the main screen, 150 high, left-aligned cells with no gaps, 16 points in.
    static LCFilterPannel *create();
    LCFilterPannel(const QRectF &frame, kit::CollectionViewLayout *layout);

    void setDicUsingValue(const fnd::Dict &choice) override;
    void setArrFilterModel(const fnd::Array &groups) override;

    int numberOfSectionsInCollectionView(kit::CollectionView *) override;
    int collectionViewNumberOfItemsInSection(kit::CollectionView *, int section) override;
    kit::CollectionViewCell *
    collectionViewCellForItemAtIndexPath(kit::CollectionView *,
                                         const kit::IndexPath &path) override;
    QSizeF collectionViewLayoutSizeForItemAtIndexPath(kit::CollectionView *,
                                                      kit::CollectionViewLayout *,
                                                      const kit::IndexPath &path) override;
    void collectionViewDidSelectItemAtIndexPath(kit::CollectionView *,
                                                const kit::IndexPath &path) override;

    QFont titleFont() const { return m_titleFont; }
    kit::View *sepLine() const { return m_sepLine; }

private:
    fnd::Array itemsOf(int section) const;

    QHash<QString, double> m_dicItemWidth;
    QFont m_titleFont;
    kit::View *m_sepLine = nullptr;
};
