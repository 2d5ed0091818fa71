/*
 * Shows one child's view beneath a bar of buttons and swaps it when the selection changes.
 * m_selected indexes both viewControllers() and m_buttons, so a new child list also means a new
 * bar. A tap asks shouldSelect and then goes through setSelectedIndex. Before the view is loaded
 * only the list and the index change, and loadView builds the rest from them. Children get
 * appearance calls from here only while this controller has itself appeared; at other times they
 * follow its own transitions through shownChildren.
 */
#include "platform/kit/navigation/tab_bar_controller.h"

#include "platform/kit/views/image.h"
#include "platform/kit/application/window.h"

namespace kit {

void TabBarController::setViewControllers(const std::vector<ViewController *> &vcs)
{
    const bool appeared = appearState() == AppearState::Appeared;
    ViewController *old = selectedViewController();
    // The old child leaves while the list and m_selected still describe it.
    if (appeared && old) old->beginAppearanceTransition(false, false);
    if (old && old->viewIfLoaded()) old->viewIfLoaded()->removeFromSuperview();
    if (appeared && old) old->endAppearanceTransition();
    // This loops over a copy, since removeFromParentViewController() erases from m_children.
    for (ViewController *c : childViewControllers()) {
        if (std::find(vcs.begin(), vcs.end(), c) == vcs.end()) {
            c->willMoveToParentViewController(nullptr);
            c->removeFromParentViewController();
            releaseController(c);
        }
    }
    // Rebuilt so that the order follows vcs: going from A, B, C to C, A drops B and then lists C
    // before A. Kept children are appended directly, as addChildViewController() returns early for
    // a child that already has this parent.
    m_children.clear();
    for (ViewController *c : vcs) {
        if (c->parentViewController() != this) {
            addChildViewController(c);
            c->didMoveToParentViewController(this);
        } else {
            m_children.emplace_back(c);
        }
    }
    // The first tab is selected even when the old selection is still in the list; -1 stands for no
    // tabs.
    m_selected = vcs.empty() ? -1 : 0;
    if (isViewLoaded()) {
        rebuildBar();
        if (ViewController *sel = selectedViewController()) {
            if (appeared) sel->beginAppearanceTransition(true, false);
            // Index 0 puts the child's view below the bar.
            view()->insertSubview(sel->view(), 0);
            layoutChildViews();
            if (appeared) sel->endAppearanceTransition();
        }
    }
}

ViewController *TabBarController::selectedViewController() const
{
    const auto vcs = viewControllers();
    return m_selected >= 0 && m_selected < int(vcs.size()) ? vcs[size_t(m_selected)] : nullptr;
}

void TabBarController::setSelectedIndex(int index)
{
    const auto vcs = viewControllers();
    // Choosing the current tab again does nothing. shouldSelect is not asked here, so it does not
    // limit changes made by code.
    if (index < 0 || index >= int(vcs.size()) || index == m_selected) return;
    ViewController *from = selectedViewController();
    ViewController *to = vcs[size_t(index)];
    // Set before the transitions, so code run from them already sees the new selection.
    m_selected = index;
    if (!isViewLoaded()) return;
    const bool appeared = appearState() == AppearState::Appeared;
    // Both begin calls come before the views are swapped and both end calls after the layout, with
    // the old child first each time.
    if (appeared && from) from->beginAppearanceTransition(false, false);
    if (appeared) to->beginAppearanceTransition(true, false);
    if (from && from->viewIfLoaded()) from->viewIfLoaded()->removeFromSuperview();
    view()->insertSubview(to->view(), 0);
    layoutChildViews();
    if (appeared && from) from->endAppearanceTransition();
    if (appeared) to->endAppearanceTransition();
    for (size_t i = 0; i < m_buttons.size(); ++i) {
        if (m_buttons[i]) m_buttons[i]->setSelected(int(i) == m_selected);
    }
}

std::vector<ViewController *> TabBarController::shownChildren() const
{
    // Limits the base class's appearance and size changes to the selected tab.
    if (ViewController *sel = selectedViewController()) return {sel};
    return {};
}

View *TabBarController::tabBar()
{
    // Loads the view if needed, since loadView() creates m_bar.
    view();
    return m_bar;
}

void TabBarController::loadView()
{
    ViewController::loadView();
    m_bar = new View(view());
    m_bar->setBackgroundColor(QColor(248, 248, 248));
    // Needs m_bar, the parent of the buttons.
    rebuildBar();
    if (ViewController *sel = selectedViewController()) view()->insertSubview(sel->view(), 0);
}

void TabBarController::rebuildBar()
{
    for (auto &b : m_buttons)
        delete b.data();
    m_buttons.clear();
    const auto vcs = viewControllers();
    for (size_t i = 0; i < vcs.size(); ++i) {
        const TabBarItem &item = vcs[i]->tabBarItem();
        auto *b = new Button(Button::Custom, m_bar);
        b->setTitle(item.title.isEmpty() ? vcs[i]->title() : item.title);
        b->setTitleFont(systemFont(10));
        b->setTitleColor(QColor(146, 146, 146));
        b->setTitleColor(QColor(0, 122, 255), StateSelected);
        if (!item.image.isNull()) b->setImage(item.image);
        if (!item.selectedImage.isNull()) b->setImage(item.selectedImage, StateSelected);
        b->setSelected(int(i) == m_selected);
        // The handler keeps its index, not the child, which is why buttons are remade with the
        // list. An empty shouldSelect allows the tap.
        b->addTarget(TouchUpInside, [this, i](Control *) {
            const auto all = viewControllers();
            if (i < all.size() && (!shouldSelect || shouldSelect(all[i]))) setSelectedIndex(int(i));
        });
        m_buttons.emplace_back(b);
    }
    view()->setNeedsLayout();
}

void TabBarController::layoutChildViews()
{
    // A layout pass may come before loadView() has made the bar.
    if (!m_bar) return;
    const QRectF b = view()->bounds();
    const Window *w = view()->window();
    const double bottom = (w ? w->profile() : DeviceProfile::current()).safeArea.bottom;
    // In a view 390 by 844 with a bottom inset of 34, h is 83: the bar starts at 761, the child
    // gets the 761 points above it, and four buttons are 97.5 wide and 49 high, leaving the inset
    // clear.
    const double h = kBarHeight + bottom;
    m_bar->setFrame(QRectF(0, b.height() - h, b.width(), h));
    view()->bringSubviewToFront(m_bar);
    const double bw = m_buttons.empty() ? 0 : b.width() / double(m_buttons.size());
    for (size_t i = 0; i < m_buttons.size(); ++i) {
        if (m_buttons[i]) m_buttons[i]->setFrame(QRectF(bw * double(i), 0, bw, kBarHeight));
    }
    if (ViewController *sel = selectedViewController(); sel && sel->viewIfLoaded())
        sel->viewIfLoaded()->setFrame(QRectF(0, 0, b.width(), b.height() - h));
}

} // namespace kit
