#pragma once
// View controllers with the platform's life-cycle order: the view loads lazily on first use
// (loadView, viewDidLoad); appearance runs old willDisappear -> new willAppear -> old
// didDisappear -> new didAppear; containers forward appearance to the children they show.
// Ownership: a controller with a QObject parent belongs to that parent; one without belongs
// to its container (window, parent controller, presenter) and is deleted when it leaves it.

#include "platform/kit/navigation/keyboard_focus.h"
#include "platform/kit/views/view.h"

#include <QImage>
#include <QObject>
#include <QPointer>
#include <QSizeF>

#include <functional>
#include <memory>
#include <vector>

namespace kit {

class NavigationController;
class NavigationItem;
class TabBarController;
class PopoverPresentationController;
class BarButtonItem;

enum class ModalPresentationStyle {
    FullScreen = 0,
    PageSheet = 1,
    FormSheet = 2,
    CurrentContext = 3,
    Custom = 4,
    OverFullScreen = 5,
    OverCurrentContext = 6,
    Popover = 7,
    Automatic = -2,
};

enum class AppearState { Disappeared, Appearing, Appeared, Disappearing };

struct TabBarItem
{
    QString title;
    QImage image;
    QImage selectedImage;
    int tag = 0;
};

class ViewController : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QString title READ title WRITE setTitle)
    Q_PROPERTY(int modalPresentationStyle READ modalPresentationStyleValue WRITE
                   setModalPresentationStyleValue)
    Q_PROPERTY(int modalTransitionStyle READ modalTransitionStyle WRITE setModalTransitionStyle)
    Q_PROPERTY(bool hidesBottomBarWhenPushed READ hidesBottomBarWhenPushed WRITE
                   setHidesBottomBarWhenPushed)

public:
    explicit ViewController(QObject *parent = nullptr);
    ~ViewController() override;

    View *view();
    View *viewIfLoaded() const { return m_view; }
    bool isViewLoaded() const { return m_view != nullptr; }
    void setView(View *view);

    QString title() const { return m_title; }
    void setTitle(const QString &title);
    NavigationItem *navigationItem();
    TabBarItem &tabBarItem() { return m_tabBarItem; }
    const std::vector<BarButtonItem *> &toolbarItems() const { return m_toolbarItems; }
    void setToolbarItems(const std::vector<BarButtonItem *> &items); // takes ownership

    // Containment.
    ViewController *parentViewController() const { return m_parent; }
    std::vector<ViewController *> childViewControllers() const;
    void addChildViewController(ViewController *child);
    void removeFromParentViewController();
    virtual void willMoveToParentViewController(ViewController *) {}
    virtual void didMoveToParentViewController(ViewController *) {}
    NavigationController *navigationController() const;
    TabBarController *tabBarController() const;

    // Modal presentation.
    void presentViewController(ViewController *vc, bool animated,
                               std::function<void()> completion = {});
    void dismissViewController(bool animated, std::function<void()> completion = {});
    ViewController *presentedViewController() const;
    ViewController *presentingViewController() const;
    ModalPresentationStyle modalPresentationStyle() const { return m_presentationStyle; }
    void setModalPresentationStyle(ModalPresentationStyle s) { m_presentationStyle = s; }
    int modalPresentationStyleValue() const { return int(m_presentationStyle); }
    void setModalPresentationStyleValue(int v) { m_presentationStyle = ModalPresentationStyle(v); }
    int modalTransitionStyle() const { return m_transitionStyle; }
    void setModalTransitionStyle(int s) { m_transitionStyle = s; }
    // Made on first use when the style is Popover.
    virtual PopoverPresentationController *popoverPresentationController();
    QSizeF preferredContentSize() const { return m_preferredContentSize; }
    void setPreferredContentSize(const QSizeF &s) { m_preferredContentSize = s; }
    // 0 unspecified, 1 light, 2 dark.
    int overrideUserInterfaceStyle() const { return m_interfaceStyle; }
    void setOverrideUserInterfaceStyle(int style) { m_interfaceStyle = style; }
    bool isDark() const;

    bool hidesBottomBarWhenPushed() const { return m_hidesBottomBar; }
    void setHidesBottomBarWhenPushed(bool h) { m_hidesBottomBar = h; }

    // Appearance, as containers drive it.
    AppearState appearState() const { return m_appear; }
    void beginAppearanceTransition(bool appearing, bool animated);
    void endAppearanceTransition();
    // The window size changed (rotation, resize); forwarded to shown children.
    virtual void viewWillTransitionToSize(const QSizeF &size);
    // The interface style (light or dark) changed; forwarded to every child and to what
    // this controller presents. Overrides call the base.
    virtual void traitCollectionDidChange();

protected:
    virtual void loadView();
    virtual void viewDidLoad() {}
    virtual void viewWillAppear(bool) {}
    virtual void viewDidAppear(bool) {}
    virtual void viewWillDisappear(bool) {}
    virtual void viewDidDisappear(bool) {}
    virtual void viewWillLayoutSubviews() {}
    // The children whose views are shown (containers narrow this).
    virtual std::vector<ViewController *> shownChildren() const { return childViewControllers(); }
    // Lays child views out; containers override. Called from the view's layout pass.
    virtual void layoutChildViews() {}

private:
    friend class NavigationController;
    friend class TabBarController;
    friend class PresentationHost;
    friend class Window;
    friend void releaseController(ViewController *vc);

    std::vector<QPointer<ViewController>> m_children;
    QPointer<View> m_view;
    // Guarded: a child may outlive its container (a QObject owner keeps it) while it is
    // leaving it, no longer among its children.
    QPointer<ViewController> m_parent;
    QString m_title;
    std::unique_ptr<NavigationItem> m_navigationItem;
    std::vector<BarButtonItem *> m_toolbarItems;
    TabBarItem m_tabBarItem;
    AppearState m_appear = AppearState::Disappeared;
    bool m_appearAnimated = false;
    ModalPresentationStyle m_presentationStyle = ModalPresentationStyle::Automatic;
    int m_transitionStyle = 0;
    int m_interfaceStyle = 0;
    QSizeF m_preferredContentSize;
    bool m_hidesBottomBar = false;
    std::unique_ptr<PopoverPresentationController> m_popover;
    // Presentation: the controller this one presents, and the one that presented it.
    QPointer<ViewController> m_presented;
    QPointer<ViewController> m_presenting;
    QPointer<View> m_presentationView; // the container view on the window
    // The keys of the screen below, given back when this presented controller goes.
    KeyboardFocus::UnderLayer m_keysBelow;
};

// A controller leaves its container: deleted later unless a QObject parent keeps it.
void releaseController(ViewController *vc);

} // namespace kit
