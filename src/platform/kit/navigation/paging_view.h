#pragma once
// A paged title bar and its content view: a row of tab titles that scrolls when it is wider
// than the screen, with an indicator under the selected title, over a content view whose
// pages (child controllers' views) follow swipes. The two talk through their delegates: a tap
// on a title moves the content; a swipe of the content moves the indicator with its progress.

#include "platform/kit/lists/scroll_view.h"

#include <QFont>
#include <QPointer>
#include <QStringList>

#include <vector>

namespace kit {

class Button;
class PageTitleView;
class PageContentScrollView;
class ViewController;

struct PageTitleViewConfig
{
    QFont titleFont;
    QColor titleColor = Qt::black;
    QColor titleSelectedColor = QColor(219, 89, 60);
    QColor indicatorColor = QColor(219, 89, 60);
    // 0 under the whole title, 3 a short bar of indicatorDynamicWidth that stretches between
    // titles while the content moves.
    int indicatorStyle = 0;
    double indicatorHeight = 2;
    double indicatorCornerRadius = 0;
    double indicatorDynamicWidth = 12;
    double indicatorToBottomDistance = 0;
    QColor bottomSeparatorColor = QColor(235, 235, 235);
    // Added to each title's text width.
    double titleAdditionalWidth = 20;
    // Before the first and after the last title.
    double contentInsetSpacing = 0;
    // Titles share the width equally (when they fit).
    bool equivalence = true;
};

class PageTitleViewDelegate
{
public:
    virtual ~PageTitleViewDelegate() = default;
    virtual void pageTitleViewSelectedIndex(PageTitleView *, int index) = 0;
};

class PageTitleView : public View
{
public:
    PageTitleView(const QRectF &frame, const QStringList &titles, const PageTitleViewConfig &config,
                  PageTitleViewDelegate *delegate, View *parent = nullptr);

    int selectedIndex() const { return m_selected; }
    void setSelectedIndex(int index);
    // Follows the content between two pages: progress 0 at the original, 1 at the target.
    void setPageTitleViewWithProgress(double progress, int originalIndex, int targetIndex);
    QRectF titleFrame(int index) const;
    QRectF indicatorFrame() const;
    int count() const { return int(m_buttons.size()); }

protected:
    void layoutSubviews() override;

private:
    void placeIndicator(double progress, int from, int to);
    void scrollToTitle(int index);

    QStringList m_titles;
    PageTitleViewConfig m_config;
    PageTitleViewDelegate *m_delegate;
    ScrollView *m_scroll;
    View *m_indicator;
    View *m_separator;
    std::vector<Button *> m_buttons;
    int m_selected = 0;
};

class PageContentScrollViewDelegate
{
public:
    virtual ~PageContentScrollViewDelegate() = default;
    virtual void pageContentScrollViewProgress(PageContentScrollView *, double progress,
                                               int originalIndex, int targetIndex) = 0;
    // The content came to rest on a page.
    virtual void pageContentScrollViewIndex(PageContentScrollView *, int) {}
};

class PageContentScrollView : public View, private ScrollViewDelegate
{
public:
    // The child controllers become children of the parent controller; their views load when
    // their page first shows.
    PageContentScrollView(const QRectF &frame, ViewController *parentVC,
                          const std::vector<ViewController *> &childVCs, View *parent = nullptr);
    ~PageContentScrollView() override;

    PageContentScrollViewDelegate *delegate = nullptr;
    void setPageContentScrollViewCurrentIndex(int index);
    int currentIndex() const { return m_current; }
    ScrollView *scrollView() const { return m_scroll; }

protected:
    void layoutSubviews() override;

private:
    void scrollViewDidScroll(ScrollView *) override;
    void scrollViewWillBeginDragging(ScrollView *) override;
    void scrollViewDidEndDecelerating(ScrollView *) override;
    void scrollViewDidEndDragging(ScrollView *, bool decelerate) override;
    void showPage(int index);
    void settle();

    QPointer<ViewController> m_parentVC;
    std::vector<QPointer<ViewController>> m_children;
    ScrollView *m_scroll;
    int m_current = 0;
    double m_dragStart = 0;
    bool m_byTitle = false;
};

} // namespace kit
