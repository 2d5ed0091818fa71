/*
 * Lays out a bold title, a right-hand button and a set of word buttons, and passes taps on to the
 * search screen. The title and right button are made once, in the constructor, while each
 * resetItemBtns call hands the previous word buttons to the layout helper and keeps what comes
 * back. Taps do nothing until setSearchVC has been given a screen, or once that screen is
 * destroyed.
 */
#include "discovery/search/BookSearchHeaderPannel.h"

#include "core/device/LCDeviceInfoManager.h"
#include "ui/toolbox/LCInterfaceTool.h"
#include "discovery/search/BookSearchVCBase2.h"
#include "platform/kit/controls/controls.h"

BookSearchHeaderPannel::BookSearchHeaderPannel(const QRectF &frame, double margin)
    : kit::View(frame), m_titleMargin(margin)
{
    setAutoresizingMask(kit::FlexibleWidth);
    setBackgroundColor(LCDeviceInfoManager::sharedInstance().backGroundColor().current());
    setClipsToBounds(true);
    m_titleLb = new kit::Label(this);
    m_titleLb->setFrame(QRectF(margin, 15, 100, 20));
    QFont bold;
    bold.setPointSizeF(15);
    bold.setBold(true);
    m_titleLb->setFont(bold);
    m_titleLb->setTextColor(LCDeviceInfoManager::colorWithWhite(60).current());
    m_moreBtn = new kit::Button(kit::Button::Custom, this);
    m_moreBtn->setFrame(QRectF(frame.width() - 50 - margin, 15, 50, 20));
    m_moreBtn->setAutoresizingMask(kit::FlexibleLeftMargin);
    QFont plain;
    plain.setPointSizeF(15);
    m_moreBtn->setTitleFont(plain);
    m_moreBtn->setTitleColor(LCDeviceInfoManager::sharedInstance().barBtnColor().current());
    m_moreBtn->setTitleColor(Qt::red, kit::StateHighlighted);
    m_moreBtn->addTarget(kit::TouchUpInside, [this](kit::Control *) { onRightBtnEvent(); });
}

kit::Button *BookSearchHeaderPannel::resetItemBtns(const fnd::Array &data, const QString &key)
{
    QFont font;
    font.setPointSizeF(15);
    // With the title at its first frame the words start at y = 45, from 15 + 20 for the title's
    // bottom plus a gap of 10.
    m_arrBtnCache = LCInterfaceTool::sharedInstance().addBiaoQianToView(
        this, m_arrBtnCache, data, key, font,
        [this](kit::Control *c) { onItemBtnEvent(static_cast<kit::Button *>(c)); },
        QPointF(m_titleMargin, m_titleLb->frame().bottom() + 10), 29, 12, 15, 10,
        {LCDeviceInfoManager::colorWithWhite(241).current()},
        {LCDeviceInfoManager::colorWithWhite(68).current()}, 14.5, 0, QColor());
    // Empty data gives last = -1, so the answer is nullptr and the unsigned cast is never reached.
    const qsizetype last = data.size() - 1;
    return last >= 0 && size_t(last) < m_arrBtnCache.size() ? m_arrBtnCache[size_t(last)] : nullptr;
}

void BookSearchHeaderPannel::onItemBtnEvent(kit::Button *button)
{
    if (BookSearchVCBase2 *vc = searchVC()) vc->onHeaderItemBtnEvent(button);
}

void BookSearchHeaderPannel::onRightBtnEvent()
{
    if (BookSearchVCBase2 *vc = searchVC()) vc->onHeaderMoreBtnEvent(this);
}

BookSearchVCBase2 *BookSearchHeaderPannel::searchVC() const
{
    // The guarded pointer reads as null once the screen is destroyed, and the cast passes null
    // through, so callers must test the result.
    return qobject_cast<BookSearchVCBase2 *>(m_searchVC.data());
}

void BookSearchHeaderPannel::setSearchVC(BookSearchVCBase2 *vc)
{
    m_searchVC = vc;
}
