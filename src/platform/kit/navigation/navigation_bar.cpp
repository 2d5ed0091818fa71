/*
 * Turns bar items into views and lays them out in a navigation bar or a toolbar. An item builds
 * its view when a bar asks for it, keeps hold of it and restyles it when its title or image
 * changes. NavigationBar::refresh clears the bar and rebuilds it from the top controller's
 * navigation item, and layoutSubviews then places the two side rows before the title, which gets
 * the room they leave. A change to a navigation item reaches the bar through changed(), if its
 * controller is on top. Back items are known by a shared table that refresh() fills with the title
 * of the screen below.
 */
#include "platform/kit/navigation/navigation_bar.h"

#include "platform/kit/navigation/back_item.h"

#include "platform/kit/views/image.h"
#include "platform/kit/navigation/navigation_controller.h"
#include "platform/kit/application/window.h"

#include <QLocale>
#include <QPainter>

#include <unordered_map>

namespace kit {

namespace {

bool chinese()
{
    return QLocale().language() == QLocale::Chinese;
}

// Gives the text of the system items shown as words; the others get an empty string and are drawn
// from systemGlyph or, for spaces, left blank.
QString systemTitle(SystemItem item)
{
    const bool zh = chinese();
    switch (item) {
    case SystemItem::Done:
        return zh ? QStringLiteral("完成") : QStringLiteral("Done");
    case SystemItem::Cancel:
        return zh ? QStringLiteral("取消") : QStringLiteral("Cancel");
    case SystemItem::Edit:
        return zh ? QStringLiteral("编辑") : QStringLiteral("Edit");
    case SystemItem::Save:
        return zh ? QStringLiteral("存储") : QStringLiteral("Save");
    case SystemItem::Close:
        return zh ? QStringLiteral("关闭") : QStringLiteral("Close");
    default:
        return {};
    }
}

// Answers 0 for an item without a glyph, which makeView takes as a sign to leave the image alone.
char16_t systemGlyph(SystemItem item)
{
    switch (item) {
    case SystemItem::Add:
        return icons::Plus;
    case SystemItem::Search:
        return icons::Magnify;
    case SystemItem::Organize:
        return icons::FolderOutline;
    case SystemItem::Compose:
        return icons::PencilBoxOutline;
    case SystemItem::Reply:
        return icons::Reply;
    case SystemItem::Action:
        return icons::Export;
    case SystemItem::Bookmarks:
        return icons::BookOpen;
    case SystemItem::Refresh:
        return icons::Refresh;
    case SystemItem::Stop:
        return icons::Close;
    case SystemItem::Camera:
        return icons::Camera;
    case SystemItem::Trash:
        return icons::Delete;
    case SystemItem::Play:
        return icons::Play;
    case SystemItem::Pause:
        return icons::Pause;
    case SystemItem::Rewind:
        return icons::Rewind;
    case SystemItem::FastForward:
        return icons::FastForward;
    case SystemItem::Undo:
        return icons::Undo;
    case SystemItem::Redo:
        return icons::Redo;
    default:
        return 0;
    }
}

double safeTop(const View *v)
{
    // Until the view is in a window, the current device profile stands in, so a first layout still
    // has a top inset.
    const Window *w = v->window();
    return (w ? w->profile() : DeviceProfile::current()).safeArea.top;
}

// The back items (backBarButtonItem), each with the short title of the screen it goes back
// to as the bar last showed it ("" for none). Kept beside the items, whose class every screen
// includes, rather than in them.
std::unordered_map<const BarButtonItem *, QString> &backItems()
{
    // The keys are bare pointers, so an item has to leave the table in its destructor; a new item
    // at the same address would otherwise be taken for a back item.
    static std::unordered_map<const BarButtonItem *, QString> items;
    return items;
}

// The title a back button names: the screen's below, when it has a short one. The interface
// is Chinese whatever the desktop's language: without one, "返回" or the back item's own.
QString previousShortTitle(const std::vector<ViewController *> &stack)
{
    // The last entry is the screen on show, so the one below it is at size - 2, and a stack of one
    // has nothing to go back to.
    if (stack.size() < 2) return {};
    ViewController *prev = stack[stack.size() - 2];
    QString back = prev->navigationItem()->backTitle;
    if (back.isEmpty()) back = prev->title();
    // "Settings", with 8 characters, is kept; "Downloads", with 9, gives an empty string and the
    // caller falls back to its own wording. A backTitle that is too long is not replaced by the
    // screen's title.
    return back.size() > 8 ? QString() : back;
}

// The chevron and the title, as the bar shows a way back.
void styleBackButton(Button *b, const QString &title, const QImage &image)
{
    b->setTitle(title);
    b->setTitleFont(systemFont(17));
    b->setImage(image);
    // Measured last, because the fitting width depends on the title, font and image set above.
    b->setSize(QSizeF(b->sizeThatFits().width() + 4, NavigationBar::kHeight));
}

QImage chevron()
{
    return templateImage(iconImage(icons::ChevronLeft, 28, Qt::black));
}

// Lays item views along a row from one side, answering where the row ends.
double placeRow(std::vector<QPointer<View>> &views, double start, double y, double height,
                bool leftToRight)
{
    // Views keep their size and are centred in the height, with 8 points after each one. From 8
    // going right, two views 40 wide land at 8 and 56 and the answer is 104, the last gap
    // included. From 392 going left, one such view lands at 352 and the answer is 344. An empty
    // row answers its start, and a deleted view takes no room.
    double x = start;
    for (auto &v : views) {
        if (!v) continue;
        const double w = v->frame().width();
        if (leftToRight) {
            v->setFrame(QRectF(x, y + (height - v->frame().height()) / 2, w, v->frame().height()));
            x += w + 8;
        } else {
            x -= w;
            v->setFrame(QRectF(x, y + (height - v->frame().height()) / 2, w, v->frame().height()));
            x -= 8;
        }
    }
    return x;
}

} // namespace

// ---- BarButtonItem

BarButtonItem *BarButtonItem::withTitle(const QString &title, Style style, Action action)
{
    auto *item = new BarButtonItem;
    item->m_title = title;
    item->m_style = style;
    item->m_action = std::move(action);
    return item;
}

BarButtonItem *BarButtonItem::withImage(const QImage &image, Style style, Action action)
{
    auto *item = new BarButtonItem;
    item->m_image = image;
    item->m_style = style;
    item->m_action = std::move(action);
    return item;
}

BarButtonItem *BarButtonItem::withSystemItem(SystemItem system, Action action)
{
    auto *item = new BarButtonItem;
    item->m_system = system;
    // Just the words are set here; a glyph is drawn in makeView.
    item->m_title = systemTitle(system);
    item->m_style = system == SystemItem::Done ? Done : Plain;
    item->m_action = std::move(action);
    return item;
}

BarButtonItem *BarButtonItem::withCustomView(View *view)
{
    auto *item = new BarButtonItem;
    // The item takes the view over: its destructor deletes it.
    item->m_custom = view;
    return item;
}

BarButtonItem *backBarButtonItem(const QString &title, BarButtonItem::Action action)
{
    BarButtonItem *item =
        BarButtonItem::withImage(chevron(), BarButtonItem::Plain, std::move(action));
    item->setTitle(title);
    // An empty entry marks the item as a back item before any bar has shown it. The title set
    // above is used when no short title from the screen below is known.
    backItems().emplace(item, QString());
    return item;
}

bool isBackBarButtonItem(const BarButtonItem *item)
{
    return backItems().contains(item);
}

BarButtonItem::~BarButtonItem()
{
    // The views go with the item even if they are on a bar at that moment; the bar holds them
    // through QPointers, which then read null and are skipped in layout.
    backItems().erase(this);
    if (m_shown && m_shown != m_custom) delete m_shown.data();
    delete m_custom.data();
}

bool BarButtonItem::isSpace() const
{
    // An item without a system kind equals neither value, so titled, image and custom items answer
    // false.
    return m_system == SystemItem::FlexibleSpace || m_system == SystemItem::FixedSpace;
}

void BarButtonItem::setTitle(const QString &title)
{
    m_title = title;
    refresh();
}

void BarButtonItem::setImage(const QImage &image)
{
    m_image = image;
    refresh();
}

void BarButtonItem::setEnabled(bool enabled)
{
    m_enabled = enabled;
    // The flag is stored as well, because a button built later takes its state from it.
    if (m_shown) m_shown->setEnabled(enabled);
}

void BarButtonItem::trigger()
{
    if (m_enabled && m_action) m_action(this);
}

void BarButtonItem::refresh()
{
    auto *b = dynamic_cast<Button *>(m_shown.data());
    // Nothing to restyle before makeView has run, for a space, or for a custom view, whose look is
    // left to whoever supplied it.
    if (!b || m_shown == m_custom) return;
    if (const auto back = backItems().find(this); back != backItems().end()) {
        // The order is the title of the screen below, then the item's own, then the fixed word.
        const QString title = !back->second.isEmpty() ? back->second
                              : m_title.isEmpty()     ? QStringLiteral("返回")
                                                      : m_title;
        styleBackButton(b, title, m_image);
        return;
    }
    // An image wins over the title: an item with both shows the image alone.
    b->setTitle(m_image.isNull() ? m_title : QString());
    b->setImage(m_image);
    // A narrow item is widened to 30 points: a fitting width of 20 becomes 30, one of 52 stays.
    b->setSize(QSizeF(std::max(30.0, b->sizeThatFits().width()), 44));
}

// Builds a new button or space on each call and deletes the former one, so an item can be on one
// bar at a time and an older pointer to its view must not be kept. A custom view is handed out
// again as it is.
View *BarButtonItem::makeView()
{
    if (m_custom) {
        m_shown = m_custom;
        return m_custom;
    }
    if (m_shown && m_shown != m_custom) delete m_shown.data();
    if (isSpace()) {
        m_shown = new View(QRectF(0, 0, width, 44));
        return m_shown;
    }
    auto *b = new Button(Button::System);
    b->setTitleFont(systemFont(17, m_style == Done));
    if (tintColor.isValid()) b->setTintColor(tintColor);
    // Back buttons go without these insets, which keeps them looking like the bar's own back
    // button.
    if (!backItems().contains(this)) b->contentEdgeInsets = EdgeInsets{0, 4, 0, 4};
    if (m_system && systemGlyph(*m_system))
        m_image = templateImage(iconImage(systemGlyph(*m_system), 24, Qt::black));
    // Capturing the item is sound because its destructor deletes the button, which therefore does
    // not outlive it.
    b->addTarget(TouchUpInside, [this](Control *) { trigger(); });
    b->setEnabled(m_enabled);
    m_shown = b;
    // Has to follow the assignment of m_shown, through which refresh() finds the button to fill
    // and size.
    refresh();
    return b;
}

// ---- NavigationItem

NavigationItem::~NavigationItem()
{
    for (BarButtonItem *i : m_left)
        delete i;
    for (BarButtonItem *i : m_right)
        delete i;
    delete m_titleView.data();
}

QString NavigationItem::title() const
{
    return m_owner->title();
}

void NavigationItem::setTitleView(View *view)
{
    if (m_titleView != view) delete m_titleView.data();
    m_titleView = view;
    // Layout may narrow the view's frame, so the width it came with is kept here for the bar to
    // restore.
    m_titleViewWidth = view ? view->frame().width() : 0;
    changed();
}

// Puts a new row in place of an old one and owns its items. Null entries are dropped, so setting a
// single null item empties the row. Old items missing from the new row are deleted, while those in
// both survive, which lets a caller pass back a row with one item added.
void NavigationItem::replace(std::vector<BarButtonItem *> &slot,
                             const std::vector<BarButtonItem *> &items)
{
    std::vector<BarButtonItem *> kept;
    for (BarButtonItem *i : items) {
        if (i) kept.push_back(i);
    }
    for (BarButtonItem *old : slot) {
        if (std::find(kept.begin(), kept.end(), old) == kept.end()) delete old;
    }
    slot = kept;
    changed();
}

void NavigationItem::setLeftBarButtonItems(const std::vector<BarButtonItem *> &items)
{
    replace(m_left, items);
}

void NavigationItem::setRightBarButtonItems(const std::vector<BarButtonItem *> &items)
{
    replace(m_right, items);
}

void NavigationItem::setLeftBarButtonItem(BarButtonItem *item)
{
    replace(m_left, {item});
}

void NavigationItem::setRightBarButtonItem(BarButtonItem *item)
{
    replace(m_right, {item});
}

void NavigationItem::changed()
{
    if (NavigationController *nav = m_owner->navigationController()) {
        // A controller lower in the stack needs no refresh now; its item is read when the bar is
        // next rebuilt with it on top.
        if (nav->topViewController() == m_owner) nav->navigationBar()->refresh();
    }
}

// ---- NavigationBar

NavigationBar::NavigationBar(NavigationController *nav) : m_nav(nav)
{
    setBackgroundColor(QColor(248, 248, 248));
    setAutoresizingMask(FlexibleWidth);
}

void NavigationBar::setTranslucent(bool translucent)
{
    // Translucency only lets the content run under the bar. With no blur behind it, a
    // see-through bar would show the rows under it as crisp ghost text, so it stays opaque.
    m_translucent = translucent;
    m_nav->view()->setNeedsLayout();
}

void NavigationBar::setTintColor(const QColor &c)
{
    m_tint = c;
    refresh();
}

void NavigationBar::setTitleColor(const QColor &c)
{
    m_titleColor = c;
    refresh();
}

void NavigationBar::clearItems()
{
    // Item views belong to their items: take them off the bar without deleting them.
    for (auto &v : m_leftViews) {
        if (v) v->removeFromSuperview();
    }
    for (auto &v : m_rightViews) {
        if (v) v->removeFromSuperview();
    }
    m_leftViews.clear();
    m_rightViews.clear();
    // Taken off just while it is still on this bar; a title view that has since moved to another
    // parent stays there.
    if (m_titleView && m_titleView->superview() == this) m_titleView->removeFromSuperview();
    // Forgotten too: a screen below with a title view must not keep the next screen's
    // title label from being laid out.
    m_titleView = nullptr;
    // The back button and the title label are made by the bar, not by an item, so they are deleted
    // rather than just taken off.
    delete m_back.data();
    delete m_titleLabel.data();
}

// Rebuilds the whole bar for the top controller. Clearing comes first, so an empty stack leaves an
// empty bar.
void NavigationBar::refresh()
{
    clearItems();
    ViewController *top = m_nav->topViewController();
    if (!top) return;
    NavigationItem *item = top->navigationItem();
    const auto stack = m_nav->viewControllers();
    const QString previous = previousShortTitle(stack);
    // The bar's own back button gives way to any left item, and is absent on the root screen or
    // when the item hides it.
    if (stack.size() > 1 && item->leftBarButtonItems().empty() && !item->hidesBackButton) {
        auto *b = new Button(Button::System, this);
        b->setTintColor(m_tint);
        styleBackButton(b, previous.isEmpty() ? QStringLiteral("返回") : previous, chevron());
        QPointer<NavigationController> nav(m_nav);
        b->addTarget(TouchUpInside, [nav](Control *) {
            if (nav) nav->popViewController(true);
        });
        m_back = b;
    }
    for (BarButtonItem *i : item->leftBarButtonItems()) {
        // Stored before makeView, which reads it to title the button.
        if (const auto back = backItems().find(i); back != backItems().end())
            back->second = previous;
        View *v = i->makeView();
        // The bar's tint is a default: an item with a colour of its own keeps it.
        if (auto *b = dynamic_cast<Button *>(v); b && !i->tintColor.isValid())
            b->setTintColor(m_tint);
        addSubview(v);
        m_leftViews.emplace_back(v);
    }
    for (BarButtonItem *i : item->rightBarButtonItems()) {
        View *v = i->makeView();
        if (auto *b = dynamic_cast<Button *>(v); b && !i->tintColor.isValid())
            b->setTintColor(m_tint);
        addSubview(v);
        m_rightViews.emplace_back(v);
    }
    if (View *tv = item->titleView()) {
        m_titleView = tv;
        addSubview(tv);
    } else {
        auto *l = new Label(this);
        l->setFont(systemFont(17, true));
        l->setTextColor(m_titleColor);
        l->setAlignment(Qt::AlignCenter);
        l->setText(top->title());
        m_titleLabel = l;
    }
    setNeedsLayout();
    // Laid out at once, so the new views do not wait at their initial frames for a later pass.
    layoutIfNeeded();
}

void NavigationBar::titleChanged(ViewController *controller)
{
    // A new title for the top screen needs just the label's text. Other cases rebuild the bar,
    // since the controller may be the screen below, whose title the back button carries.
    if (controller == m_nav->topViewController() && m_titleLabel && !m_titleView) {
        m_titleLabel->setText(controller->title());
        return;
    }
    refresh();
}

void NavigationBar::layoutSubviews()
{
    const double top = safeTop(this);
    const double w = frame().width();
    std::vector<QPointer<View>> left;
    if (m_back) left.emplace_back(m_back.data());
    left.insert(left.end(), m_leftViews.begin(), m_leftViews.end());
    const double leftEnd = placeRow(left, 8, top, kHeight, true);
    const double rightEnd = placeRow(m_rightViews, w - 8, top, kHeight, false);
    // The label takes the wider side's room on both sides, so its text stays centred on the bar.
    // With a width of 400, a left end of 96 and a right end of 344, side is the larger of 96 and
    // 56, and the label runs from 96 to 304.
    const double side = std::max(leftEnd, w - rightEnd);
    if (m_titleView) {
        // Centred on the bar unless that runs it under the items at the sides: then centred
        // in the room between them, and narrowed to that room when it is wider. Its own width
        // comes back with the room (the first layout may come before the bar has a width).
        QRectF f = m_titleView->frame();
        // The remembered width belongs to the top item's title view, so it is applied when that is
        // the view on the bar.
        if (ViewController *shown = m_nav->topViewController();
            shown && shown->navigationItem()->titleView() == m_titleView)
            f.setWidth(shown->navigationItem()->titleViewWidth());
        f.moveCenter(QPointF(w / 2, top + kHeight / 2));
        // In a bar 400 wide with ends at 96 and 344, a view 240 wide would run from 80 to 320,
        // under the left items. The room is 248, so it keeps its width and moves to 100 to 340. If
        // the two rows overlap, its width becomes 0.
        if (f.left() < leftEnd || f.right() > rightEnd) {
            f.setWidth(std::max(0.0, std::min(f.width(), rightEnd - leftEnd)));
            f.moveCenter(QPointF((leftEnd + rightEnd) / 2, top + kHeight / 2));
        }
        m_titleView->setFrame(f);
    } else if (m_titleLabel) {
        m_titleLabel->setFrame(QRectF(side, top, std::max(0.0, w - 2 * side), kHeight));
    }
}

void NavigationBar::draw(QPainter &p, const QRectF &rect)
{
    p.fillRect(QRectF(0, rect.bottom() - 0.5, rect.width(), 0.5), QColor(0, 0, 0, 76));
}

// ---- Toolbar

void Toolbar::setItems(const std::vector<BarButtonItem *> &items)
{
    for (auto &v : m_views) {
        if (v) v->removeFromSuperview();
    }
    m_views.clear();
    // The toolbar holds plain pointers and deletes no items on replacement: each must be non-null
    // and live until another set is given. m_views matches m_items index by index, spaces
    // included, and the layout relies on that.
    m_items = items;
    for (BarButtonItem *i : items) {
        View *v = i->makeView();
        addSubview(v);
        m_views.emplace_back(v);
    }
    setNeedsLayout();
}

void Toolbar::layoutSubviews()
{
    double fixed = 0;
    int flexible = 0;
    for (size_t i = 0; i < m_items.size(); ++i) {
        if (m_items[i]->isSystem() && m_items[i]->systemItem() == SystemItem::FlexibleSpace)
            ++flexible;
        else if (m_views[i])
            fixed += m_views[i]->frame().width();
    }
    const double w = frame().width();
    // Flexible spaces share what remains between margins of 8. In a bar 320 wide with 104 of fixed
    // widths, one space gets 200 and two get 100 each; when the items are too wide, spaces shrink
    // to 0. Without a flexible space, items simply follow each other 8 points apart.
    const double gap = flexible ? std::max(0.0, (w - 16 - fixed) / flexible) : 8;
    double x = 8;
    for (size_t i = 0; i < m_items.size(); ++i) {
        View *v = m_views[i];
        if (!v) continue;
        const bool flex =
            m_items[i]->isSystem() && m_items[i]->systemItem() == SystemItem::FlexibleSpace;
        const double iw = flex ? gap : v->frame().width();
        v->setFrame(QRectF(x, (kHeight - v->frame().height()) / 2, iw, v->frame().height()));
        // With flexible spaces present no extra gap is added, since the shared-out width already
        // fills the row up to the right margin.
        x += iw + (flexible ? 0 : 8);
    }
}

void Toolbar::draw(QPainter &p, const QRectF &rect)
{
    p.fillRect(QRectF(0, 0, rect.width(), 0.5), QColor(0, 0, 0, 76));
}

} // namespace kit
