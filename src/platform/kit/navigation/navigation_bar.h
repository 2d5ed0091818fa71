#pragma once
// Bar items, the navigation item a controller shows on the bar, the navigation bar itself
// and the bottom tool bar.

#include "platform/kit/controls/controls.h"

#include <QPointer>

namespace kit {

class ViewController;
class NavigationController;

// The platform's system item numbers, as remote data names them.
enum class SystemItem {
    Done = 0,
    Cancel = 1,
    Edit = 2,
    Save = 3,
    Add = 4,
    FlexibleSpace = 5,
    FixedSpace = 6,
    Compose = 7,
    Reply = 8,
    Action = 9,
    Organize = 10,
    Bookmarks = 11,
    Search = 12,
    Refresh = 13,
    Stop = 14,
    Camera = 15,
    Trash = 16,
    Play = 17,
    Pause = 18,
    Rewind = 19,
    FastForward = 20,
    Undo = 21,
    Redo = 22,
    Close = 24,
};

class BarButtonItem
{
public:
    enum Style { Plain = 0, Bordered = 1, Done = 2 };
    using Action = std::function<void(BarButtonItem *)>;

    static BarButtonItem *withTitle(const QString &title, Style style, Action action);
    static BarButtonItem *withImage(const QImage &image, Style style, Action action);
    static BarButtonItem *withSystemItem(SystemItem item, Action action = {});
    // The bar shows the view as it is; the item does not own it until shown.
    static BarButtonItem *withCustomView(View *view);
    ~BarButtonItem();

    QString title() const { return m_title; }
    void setTitle(const QString &title);
    QImage image() const { return m_image; }
    void setImage(const QImage &image);
    Style style() const { return m_style; }
    bool isSystem() const { return m_system.has_value(); }
    SystemItem systemItem() const { return m_system.value_or(SystemItem::Done); }
    bool isEnabled() const { return m_enabled; }
    void setEnabled(bool enabled);
    int tag = 0;
    double width = 0; // for fixed spaces
    QColor tintColor;
    View *customView() const { return m_custom; }
    bool isSpace() const;
    void trigger();
    void setAction(Action action) { m_action = std::move(action); }

    // The view that stands for the item on a bar now (nullptr when not shown): pop-overs
    // anchor here.
    View *view() const { return m_shown; }
    // Builds the view for a bar (a button, or the custom view).
    View *makeView();

private:
    BarButtonItem() = default;
    void refresh();
    QString m_title;
    QImage m_image;
    Style m_style = Plain;
    std::optional<SystemItem> m_system;
    bool m_enabled = true;
    Action m_action;
    QPointer<View> m_custom;
    QPointer<View> m_shown;
};

class NavigationItem
{
public:
    explicit NavigationItem(ViewController *owner) : m_owner(owner) {}
    ~NavigationItem();

    QString title() const;
    View *titleView() const { return m_titleView; }
    // Takes ownership. The view's width when set is its own: a bar narrows it to the room
    // between its items and gives it back when there is room again. Its owner changes it with
    // setTitleViewWidth (then lays the bar out again), not through the view's frame.
    void setTitleView(View *view);
    double titleViewWidth() const { return m_titleViewWidth; }
    void setTitleViewWidth(double width) { m_titleViewWidth = width; }
    // Items take ownership; the old ones no longer listed are deleted.
    void setLeftBarButtonItems(const std::vector<BarButtonItem *> &items);
    void setRightBarButtonItems(const std::vector<BarButtonItem *> &items);
    void setLeftBarButtonItem(BarButtonItem *item);
    void setRightBarButtonItem(BarButtonItem *item);
    const std::vector<BarButtonItem *> &leftBarButtonItems() const { return m_left; }
    const std::vector<BarButtonItem *> &rightBarButtonItems() const { return m_right; }
    // The title the next screen's back button shows for this one (empty: the title).
    QString backTitle;
    bool hidesBackButton = false;

    void changed();

private:
    void replace(std::vector<BarButtonItem *> &slot, const std::vector<BarButtonItem *> &items);
    ViewController *m_owner;
    QPointer<View> m_titleView;
    double m_titleViewWidth = 0;
    std::vector<BarButtonItem *> m_left;
    std::vector<BarButtonItem *> m_right;
};

class NavigationBar : public View
{
public:
    static constexpr double kHeight = 44;
    explicit NavigationBar(NavigationController *nav);

    bool isTranslucent() const { return m_translucent; }
    void setTranslucent(bool translucent);
    QColor barTintColor() const { return backgroundColor(); }
    void setBarTintColor(const QColor &c) { setBackgroundColor(c); }
    QColor tintColor() const { return m_tint; }
    void setTintColor(const QColor &c);
    QColor titleColor() const { return m_titleColor; }
    void setTitleColor(const QColor &c);
    // Rebuilds the bar for the top controller.
    void refresh();
    // The controller's title changed: the top one's title label takes it in place (a list
    // that counts its rows in its title sets it on every key typed); otherwise, as the title
    // below the top names the back button, the bar is rebuilt.
    void titleChanged(ViewController *controller);
    // The back button when the bar shows one.
    Button *backButton() const { return m_back; }

protected:
    void layoutSubviews() override;
    void draw(QPainter &p, const QRectF &rect) override;

private:
    void clearItems();
    NavigationController *m_nav;
    bool m_translucent = true;
    QColor m_tint = QColor(0, 122, 255);
    QColor m_titleColor = Qt::black;
    QPointer<Button> m_back;
    QPointer<View> m_titleView;
    QPointer<Label> m_titleLabel;
    std::vector<QPointer<View>> m_leftViews;
    std::vector<QPointer<View>> m_rightViews;
};

class Toolbar : public View
{
public:
    static constexpr double kHeight = 44;
    using View::View;
    void setItems(const std::vector<BarButtonItem *> &items);

protected:
    void layoutSubviews() override;
    void draw(QPainter &p, const QRectF &rect) override;

private:
    std::vector<BarButtonItem *> m_items;
    std::vector<QPointer<View>> m_views;
};

} // namespace kit
