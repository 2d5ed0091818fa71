#pragma once
// One panel above the search results: a title, an optional right button and the words as
// rounded tag buttons laid out in rows; a tap on a word searches it.
//
// Main thread only.

#include "platform/foundation/value.h"
#include "platform/kit/views/view.h"

#include <QPointer>

#include <vector>

namespace kit {
class Button;
class Label;
} // namespace kit

class BookSearchVCBase2;

class BookSearchHeaderPannel : public kit::View
{
public:
    BookSearchHeaderPannel(const QRectF &frame, double margin);

    // Lays out one button per entry (reusing the old ones); answers the last entry's button.
    // Called with at least one entry.
    kit::Button *resetItemBtns(const fnd::Array &data, const QString &key);
    void onItemBtnEvent(kit::Button *button);
    void onRightBtnEvent();

    kit::Label *titleLb() const { return m_titleLb; }
    kit::Button *moreBtn() const { return m_moreBtn; }
    BookSearchVCBase2 *searchVC() const;
    void setSearchVC(BookSearchVCBase2 *vc);
    const std::vector<kit::Button *> &itemButtons() const { return m_arrBtnCache; }

private:
    std::vector<kit::Button *> m_arrBtnCache;
    double m_titleMargin;
    kit::Label *m_titleLb;
    kit::Button *m_moreBtn;
    QPointer<QObject> m_searchVC;
};
