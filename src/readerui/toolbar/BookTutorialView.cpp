/*
 * Draws the reader's tap zones as coloured buttons and lets the user give them another function.
 * Parsing, formatting and geometry of a layout are left to TextReadVC2, so overlay and reader
 * cannot disagree on them. A tap goes from onTutorialBtnEvent through the sheet to applyChoice,
 * which edits the reader's vector in place; Escape and the caption reach the same method through
 * leave. Only its save branch writes the setting and closes the overlay. The overlay needs a
 * parent when it is shown, because that is when it starts to listen for Escape.
 */
#include "readerui/toolbar/BookTutorialView.h"

#include "ui/toolbox/LCAdaptionControl_AlertAction.h"
#include "ui/toolbox/LCInterfaceTool.h"
#include "platform/foundation/user_defaults.h"
#include "platform/kit/controls/controls.h"
#include "platform/kit/application/device_profile.h"
#include "reader/controllers/TextReadVC2.h"

#include <QKeyEvent>

namespace readerui {

// The codes follow zone order, down the columns: 2_2_3_2_1_3_3_3_3 puts the previous page in the
// upper two zones of the left column and the menu in the centre, zone 4.
const QString BookTutorialView::kDefaultLayout = TextReadVC2::kDefaultZoneLayout;

std::vector<int> BookTutorialView::zoomTypesFromSetting(const QString &stored)
{
    return TextReadVC2::zoomTypesFromSetting(stored);
}

QString BookTutorialView::layoutString(const std::vector<int> &types)
{
    return TextReadVC2::zoomLayoutString(types);
}

std::vector<QRectF> BookTutorialView::zoomRects(const QSizeF &size)
{
    return TextReadVC2::zoomRectsBySize(size);
}

// A title's index is both its ZoneType and the choice passed to applyChoice, so the order must
// follow the enum, with kSaveChoice (4) last.
QStringList BookTutorialView::arrZoomTypeTitle()
{
    return {QStringLiteral("无操作"), QStringLiteral("菜单"), QStringLiteral("上一页"),
            QStringLiteral("下一页"), QStringLiteral("保存并退出")};
}

QColor BookTutorialView::zoomTypeColor(int type)
{
    switch (type) {
    case ZoneMenu:
        return QColor(190, 122, 63);
    case ZonePrevious:
        return QColor(73, 85, 155);
    case ZoneNext:
        return QColor(64, 135, 49);
    // ZoneNone lands here too; styleZone gives it a grey title to suit.
    default:
        return Qt::white;
    }
}

BookTutorialView::BookTutorialView(std::vector<int> *types, const std::vector<QRectF> *rects,
                                   fnd::UserDefaults &defaults, bool popGestureHint)
    : m_arrZoomType(types), m_arrZoomRect(rects), m_defaults(defaults)
{
    const kit::DeviceProfile &profile = kit::DeviceProfile::current();
    setFrame(QRectF(QPointF(), profile.size));
    setBackgroundColor(QColor(128, 128, 128));
    const double pixel = 1 / profile.scale;
    // The shorter list sets the number of buttons, so neither is read past its end.
    const size_t count = qMin(types->size(), rects->size());
    for (size_t i = 0; i < count; ++i) {
        QRectF frame = (*rects)[i];
        // Zones 0 to 5 are the left and middle columns, and i % 3 == 2 is the bottom row. Taking
        // one device pixel off the inner edges lets the grey background show as grid lines: zone 4
        // loses width and height, zone 8 neither.
        if (i < 6) frame.setWidth(frame.width() - pixel);
        if (i % 3 != 2) frame.setHeight(frame.height() - pixel);
        auto *b = new kit::Button(kit::Button::Custom, this);
        b->setFrame(frame);
        b->setTag(int(i));
        b->setTitleFont(kit::systemFont(profile.isPad() ? 20 : 17));
        b->setTitleColor(Qt::white);
        styleZone(b, (*types)[i]);
        m_buttons.push_back(b);
        b->addTarget(kit::TouchUpInside, [this](kit::Control *c) {
            onTutorialBtnEvent(static_cast<kit::Button *>(c));
        });
    }
    // Made after the zones, so the strip and its line lie over the first 15 points of the left
    // column.
    if (popGestureHint) {
        auto *edge = new kit::View(QRectF(15, 0, pixel, frame().height()), this);
        edge->setBackgroundColor(QColor(128, 128, 128, 77));
        auto *hint = new kit::Label(this);
        hint->setFrame(QRectF(0, 0, 15, frame().height()));
        hint->setText(QStringLiteral("侧滑返回书架"));
        hint->setAlignment(Qt::AlignCenter);
        hint->setFont(kit::systemFont(12));
        hint->setNumberOfLines(0);
        hint->setTextColor(backgroundColor());
    }
    // How to leave, over the top of the zones: the zones fill the page, so the caption is
    // the one place to click that is not a zone.
    m_caption = new kit::Button(kit::Button::Custom, this);
    m_caption->setTitle(QStringLiteral("点按区域可修改功能 · 按 Esc 或点这里保存并退出"));
    m_caption->setTitleFont(kit::systemFont(14));
    m_caption->setTitleColor(Qt::white);
    m_caption->setTitleColor(QColor(200, 200, 200), kit::StateHighlighted);
    m_caption->setBackgroundColor(QColor(0, 0, 0, 178));
    // At least 12 points stay free on either side; within that the caption is its text plus 32
    // points. The title and font must be set before it is measured.
    const double captionWidth =
        std::min(frame().width() - 24, m_caption->sizeThatFits().width() + 32);
    // Below where the reader's bar would be, above the top zones' names.
    m_caption->setFrame(QRectF((frame().width() - captionWidth) / 2, 64, captionWidth, 36));
    m_caption->setCornerRadius(18);
    m_caption->setTitleMinimumScaleFactor(0.7);
    m_caption->addTarget(kit::TouchUpInside, [this](kit::Control *) { leave(); });
}

void BookTutorialView::showEvent(QShowEvent *event)
{
    kit::View::showEvent(event);
    // The reader's view has the keyboard; a filter installed after the reader's own runs
    // before it.
    if (!m_watching && parentWidget()) {
        // The constructor has no parent to watch yet, and the flag keeps repeated show events from
        // installing the filter again.
        parentWidget()->installEventFilter(this);
        m_watching = true;
    }
}

bool BookTutorialView::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::KeyPress && !isHidden() &&
        static_cast<QKeyEvent *>(event)->key() == Qt::Key_Escape) {
        // The key is consumed even when the save is refused, so the reader does not act on it
        // while the overlay stays open.
        event->accept();
        leave();
        return true;
    }
    return kit::View::eventFilter(watched, event);
}

void BookTutorialView::leave()
{
    // Zone 0 only serves to pass the range check; a save does not depend on the zone.
    applyChoice(0, kSaveChoice);
}

kit::Button *BookTutorialView::zoneButton(int zone) const
{
    return zone >= 0 && size_t(zone) < m_buttons.size() ? m_buttons[zone] : nullptr;
}

void BookTutorialView::styleZone(kit::Button *button, int type)
{
    button->setTitle(arrZoomTypeTitle().value(type));
    button->setBackgroundColor(zoomTypeColor(type));
    // White zones keep their name readable.
    button->setTitleColor(type == ZoneNone ? QColor(90, 90, 90) : QColor(Qt::white));
}

void BookTutorialView::onTutorialBtnEvent(kit::Button *button)
{
    const int zone = button->tag();
    // The sheet may answer after the overlay is gone; self is null then and the choice is dropped.
    QPointer<kit::View> self(this);
    LCInterfaceTool::sharedInstance().showAlert(
        nullptr, 0, button, QStringLiteral("修改功能"),
        QStringLiteral(
            "可随意修改各区域功能，但至少有一个'菜单'\n修改后请记住'菜单'位置，以免找不到^_^"),
        QStringLiteral("取消"), arrZoomTypeTitle(), {0, 0, 0, 0, 2}, nullptr,
        [self, zone](kit::AlertAction *action) {
            auto *chosen = dynamic_cast<LCAdaptionControl_AlertAction *>(action);
            if (self && chosen)
                static_cast<BookTutorialView *>(self.data())
                    ->applyChoice(zone, int(chosen->nParam1()));
        });
}

void BookTutorialView::applyChoice(int zone, int choice)
{
    if (zone < 0 || size_t(zone) >= m_arrZoomType->size()) return;
    if (choice == kSaveChoice) {
        // Checked before anything is written. On refusal the overlay stays open and the edits
        // remain in the reader's vector.
        if (std::find(m_arrZoomType->begin(), m_arrZoomType->end(), int(ZoneMenu)) ==
            m_arrZoomType->end()) {
            LCInterfaceTool::sharedInstance().showHudTextDetailView(
                QStringLiteral("保存失败"), QStringLiteral("至少有一个'菜单'"), this);
            return;
        }
        m_defaults.set(QStringLiteral("tr_touchZoomType"), layoutString(*m_arrZoomType));
        // The filter goes first, while parentWidget still gives the view it was installed on.
        if (m_watching && parentWidget()) parentWidget()->removeEventFilter(this);
        m_watching = false;
        removeFromSuperview();
        return;
    }
    // A code outside 0 to 3, or the function the zone already has, changes nothing.
    if (choice < 0 || choice > ZoneNext || (*m_arrZoomType)[zone] == choice) return;
    (*m_arrZoomType)[zone] = choice;
    if (kit::Button *b = zoneButton(zone)) styleZone(b, choice);
}

} // namespace readerui
