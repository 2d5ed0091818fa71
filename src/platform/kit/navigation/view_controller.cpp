/*
 * Carries a controller through its life: the view is made on first use, children are linked and
 * unlinked, and appearance, trait and size changes are passed down. Two sets of links are kept,
 * m_parent with m_children for containment and m_presenting with m_presented for modal screens,
 * the latter on the root-most controller. Appearance moves in begin and end pairs, with m_appear
 * filtering out repeats. A controller without a QObject parent is deleted by the controller that
 * holds it, or through releaseController once nothing holds it.
 */
#include "platform/kit/navigation/view_controller.h"

#include "platform/kit/application/device_profile.h"
#include "platform/kit/navigation/navigation_bar.h"
#include "platform/kit/navigation/navigation_controller.h"
#include "platform/kit/alerts/popover.h"
#include "platform/kit/navigation/tab_bar_controller.h"
#include "platform/kit/application/window.h"

namespace kit {

namespace {

// The view a controller makes for itself: its layout pass lets containers place children.
class ControllerView : public View
{
public:
    explicit ControllerView(ViewController *owner, QRectF frame, std::function<void()> layout)
        : View(frame), m_owner(owner), m_layout(std::move(layout))
    {
    }

protected:
    void layoutSubviews() override
    {
        // The closure holds a bare pointer to the controller, so it runs only while the owner is
        // alive.
        if (m_owner) m_layout();
    }

private:
    QPointer<ViewController> m_owner;
    std::function<void()> m_layout;
};

bool inContainer(const ViewController *vc, bool isRoot)
{
    return isRoot || vc->parentViewController() || vc->presentingViewController();
}

} // namespace

void releaseController(ViewController *vc)
{
    // A controller with a QObject parent is left to that parent.
    if (!vc || vc->parent()) return;
    QPointer<ViewController> guard(vc);
    // Checked later, so a controller moved straight into another container survives.
    QMetaObject::invokeMethod(
        vc,
        [guard] {
            if (guard && !guard->parent() && !inContainer(guard, Window::isRootOfAnyWindow(guard)))
                delete guard.data();
        },
        Qt::QueuedConnection);
}

ViewController::ViewController(QObject *parent) : QObject(parent) {}

// Unlinks itself from its parent and presenter first, then deletes the presented controller and
// the children unless a QObject parent owns them.
ViewController::~ViewController()
{
    if (m_parent) std::erase(m_parent->m_children, QPointer<ViewController>(this));
    if (m_presenting && m_presenting->m_presented == this) m_presenting->m_presented = nullptr;
    if (m_presented) {
        m_presented->m_presenting = nullptr;
        if (!m_presented->parent()) delete m_presented.data();
    }
    // Works on a copy and clears m_parent before each delete, so a child's destructor does not
    // reach back into this list.
    for (const auto &c : std::vector(m_children)) {
        if (c) {
            c->m_parent = nullptr;
            if (!c->parent()) delete c.data();
        }
    }
    for (BarButtonItem *item : m_toolbarItems)
        delete item;
    delete m_presentationView.data();
    // m_view is null if the view was already destroyed along with another object, and deleting
    // null does nothing.
    delete m_view.data();
}

View *ViewController::view()
{
    if (!m_view) {
        loadView();
        // Covers an override of loadView() that sets no view. viewDidLoad() runs after m_view is
        // set, so calling view() inside it does not load again.
        if (!m_view) ViewController::loadView();
        viewDidLoad();
    }
    return m_view;
}

void ViewController::loadView()
{
    // A provisional size; the container sets the real frame later.
    const QSizeF size = DeviceProfile::current().size;
    auto *v = new ControllerView(this, QRectF(QPointF(), size), [this] {
        viewWillLayoutSubviews();
        layoutChildViews();
    });
    v->setAutoresizingMask(FlexibleWidth | FlexibleHeight);
    m_view = v;
}

void ViewController::setView(View *view)
{
    if (m_view == view) return;
    // The controller owns its view, so the replaced one is deleted. The new one is not placed in
    // the old one's superview.
    delete m_view.data();
    m_view = view;
}

void ViewController::setTitle(const QString &title)
{
    if (title == m_title) return;
    m_title = title;
    if (auto *nav = navigationController()) nav->navigationBar()->titleChanged(this);
}

NavigationItem *ViewController::navigationItem()
{
    if (!m_navigationItem) m_navigationItem = std::make_unique<NavigationItem>(this);
    return m_navigationItem.get();
}

void ViewController::setToolbarItems(const std::vector<BarButtonItem *> &items)
{
    for (BarButtonItem *old : m_toolbarItems) {
        // The controller owns its items. One that is in both lists survives, and the destructor
        // deletes the last set.
        if (std::find(items.begin(), items.end(), old) == items.end()) delete old;
    }
    m_toolbarItems = items;
    if (auto *nav = navigationController()) nav->refreshToolbar();
}

std::vector<ViewController *> ViewController::childViewControllers() const
{
    std::vector<ViewController *> out;
    for (const auto &c : m_children) {
        // Skips children already destroyed, so positions in the result count live ones only.
        if (c) out.push_back(c);
    }
    return out;
}

void ViewController::addChildViewController(ViewController *child)
{
    if (!child || child == this || child->m_parent == this) return;
    // Leaving the old parent comes first, so the child hears didMove with null before willMove
    // with the new parent. The didMove for the new parent is left to the caller, as
    // TabBarController::setViewControllers() does.
    if (child->m_parent) child->removeFromParentViewController();
    child->willMoveToParentViewController(this);
    m_children.emplace_back(child);
    child->m_parent = this;
}

// The mirror of adding: didMove with null is sent here, while willMove with null is the caller's
// part.
void ViewController::removeFromParentViewController()
{
    if (!m_parent) return;
    std::erase(m_parent->m_children, QPointer<ViewController>(this));
    m_parent = nullptr;
    didMoveToParentViewController(nullptr);
}

NavigationController *ViewController::navigationController() const
{
    for (ViewController *p = m_parent; p; p = p->m_parent) {
        if (auto *nav = dynamic_cast<NavigationController *>(p)) return nav;
    }
    return nullptr;
}

TabBarController *ViewController::tabBarController() const
{
    for (ViewController *p = m_parent; p; p = p->m_parent) {
        if (auto *tab = dynamic_cast<TabBarController *>(p)) return tab;
    }
    return nullptr;
}

ViewController *ViewController::presentedViewController() const
{
    // Presentations are stored on the root-most controller, so each controller in a tree gives the
    // same answer.
    const ViewController *root = this;
    while (root->m_parent)
        root = root->m_parent;
    return root->m_presented;
}

ViewController *ViewController::presentingViewController() const
{
    // The nearest controller with a presenter answers, so a screen inside a presented navigation
    // controller finds it too.
    for (const ViewController *c = this; c; c = c->m_parent) {
        if (c->m_presenting) return c->m_presenting;
    }
    return nullptr;
}

PopoverPresentationController *ViewController::popoverPresentationController()
{
    // Callers must expect null unless the style is Popover.
    if (m_presentationStyle != ModalPresentationStyle::Popover) return nullptr;
    if (!m_popover) m_popover = std::make_unique<PopoverPresentationController>(this);
    return m_popover.get();
}

bool ViewController::isDark() const
{
    // A value of 2 forces dark and 1 forces light. Otherwise the parent decides, then the
    // presenter, then the device.
    if (m_interfaceStyle == 2) return true;
    if (m_interfaceStyle == 1) return false;
    if (m_parent) return m_parent->isDark();
    if (m_presenting) return m_presenting->isDark();
    return DeviceProfile::current().dark;
}

// A repeat in the same direction is ignored, but a reversal is accepted midway: from Appearing it
// goes straight to Disappearing, with no viewDidAppear() between.
void ViewController::beginAppearanceTransition(bool appearing, bool animated)
{
    if (appearing) {
        if (m_appear == AppearState::Appeared || m_appear == AppearState::Appearing) return;
        // Loads the view first, so viewDidLoad() precedes viewWillAppear().
        view();
        m_appear = AppearState::Appearing;
        m_appearAnimated = animated;
        viewWillAppear(animated);
    } else {
        if (m_appear == AppearState::Disappeared || m_appear == AppearState::Disappearing) return;
        KeyboardFocus::screenGoes(m_view);
        m_appear = AppearState::Disappearing;
        m_appearAnimated = animated;
        viewWillDisappear(animated);
    }
    for (ViewController *c : shownChildren())
        c->beginAppearanceTransition(appearing, animated);
}

void ViewController::endAppearanceTransition()
{
    if (m_appear == AppearState::Appearing) {
        m_appear = AppearState::Appeared;
        viewDidAppear(m_appearAnimated);
    } else if (m_appear == AppearState::Disappearing) {
        m_appear = AppearState::Disappeared;
        viewDidDisappear(m_appearAnimated);
    } else {
        // An end without a begin stops here and does not reach the children.
        return;
    }
    for (ViewController *c : shownChildren())
        c->endAppearanceTransition();
    // After the children: a container's shown screen decides first.
    if (m_appear == AppearState::Appeared) KeyboardFocus::screenAppeared(m_view);
}

void ViewController::traitCollectionDidChange()
{
    // Goes to hidden children as well, such as unselected tabs, unlike the size change below,
    // which reaches shown ones only.
    for (ViewController *c : childViewControllers())
        c->traitCollectionDidChange();
    if (m_presented) m_presented->traitCollectionDidChange();
}

void ViewController::viewWillTransitionToSize(const QSizeF &size)
{
    for (ViewController *c : shownChildren())
        c->viewWillTransitionToSize(size);
    if (m_presented) m_presented->viewWillTransitionToSize(size);
}

} // namespace kit
