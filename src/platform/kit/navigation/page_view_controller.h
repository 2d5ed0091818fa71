#pragma once
// A page view controller in the platform's manner: one page (a child controller) at a time,
// turned by a slide, a vertical slide or a page curl, by dragging or tapping, or set by the
// owner with or without animation. A turn paints snapshots of the pages in one view (never
// the live page widgets); the live pages come back when it ends. In double-sided curl mode
// each leaf has a back, asked of the data source, that the turn shows mirrored.

#include "platform/kit/navigation/view_controller.h"

#include <functional>
#include <memory>
#include <vector>

namespace kit {

class GestureRecognizer;
class PageViewController;

enum class PageTransitionStyle { PageCurl = 0, Scroll = 1 };
enum class PageNavigationOrientation { Horizontal = 0, Vertical = 1 };
enum class PageNavigationDirection { Forward = 0, Reverse = 1 };
enum class PageSpineLocation { None = 0, Min = 1, Mid = 2, Max = 3 };

struct PageViewOptions
{
    // Pages turn round the spine at the left (top) edge; the other locations are kept for
    // the owner to read but draw as this one.
    PageSpineLocation spineLocation = PageSpineLocation::Min;
    // Points between two sliding pages.
    double interPageSpacing = 0;
};

class PageViewDataSource
{
public:
    virtual ~PageViewDataSource() = default;
    // The page before or after one; nullptr where the pages end.
    virtual ViewController *viewControllerBefore(PageViewController *pvc, ViewController *vc) = 0;
    virtual ViewController *viewControllerAfter(PageViewController *pvc, ViewController *vc) = 0;
};

class PageViewDelegate
{
public:
    virtual ~PageViewDelegate() = default;
    // A turn by the user starts towards these controllers.
    virtual void willTransitionTo(PageViewController *, const std::vector<ViewController *> &) {}
    // A turn by the user ended: completed false when it snapped back to the previous pages.
    virtual void didFinishAnimating(PageViewController *, bool finished,
                                    const std::vector<ViewController *> &previous, bool completed)
    {
        Q_UNUSED(finished)
        Q_UNUSED(previous)
        Q_UNUSED(completed)
    }
};

class PageViewController : public ViewController
{
public:
    // Seconds of a whole turn; a turn finished from half-way takes half of it.
    static constexpr double kTurnDuration = 0.35;

    PageViewController(PageTransitionStyle style, PageNavigationOrientation orientation,
                       const PageViewOptions &options = {}, QObject *parent = nullptr);
    ~PageViewController() override;

    PageTransitionStyle transitionStyle() const { return m_style; }
    PageNavigationOrientation navigationOrientation() const { return m_orientation; }
    PageSpineLocation spineLocation() const { return m_options.spineLocation; }
    double interPageSpacing() const { return m_options.interPageSpacing; }
    bool isDoubleSided() const { return m_doubleSided; }
    void setDoubleSided(bool doubleSided) { m_doubleSided = doubleSided; }

    // Not owned; cleared by the owner before it goes away.
    PageViewDataSource *dataSource() const { return m_dataSource; }
    void setDataSource(PageViewDataSource *source) { m_dataSource = source; }
    PageViewDelegate *delegate() const { return m_delegate; }
    void setDelegate(PageViewDelegate *delegate) { m_delegate = delegate; }

    // The pages shown: the page, and in double-sided curl mode the back of its leaf when
    // one was set or turned to.
    std::vector<ViewController *> viewControllers() const;
    // Shows the pages (the first is the page, a second is its leaf's back). Animated, the
    // turn runs in the direction; the completion runs when it has ended.
    void setViewControllers(const std::vector<ViewController *> &vcs,
                            PageNavigationDirection direction, bool animated,
                            std::function<void(bool finished)> completion = {});

    // The recognizers that turn pages (a pan and a tap), for owners that set a delegate on
    // them or make them wait for another gesture.
    std::vector<GestureRecognizer *> gestureRecognizers() const;

    // A turn is on screen (dragged or animating).
    bool isTurning() const;
    // How far the running turn has come, 0 to 1.
    double turnProgress() const;
    // The turn view's current frame as an image (tests, screenshots).
    QImage turnSnapshot();

protected:
    void viewDidLoad() override;
    void layoutChildViews() override;
    std::vector<ViewController *> shownChildren() const override;

private:
    struct Turn;
    class TurnView;

    bool horizontal() const { return m_orientation == PageNavigationOrientation::Horizontal; }
    bool curl() const { return m_style == PageTransitionStyle::PageCurl; }
    void onPan(GestureRecognizer *g);
    void onTap(GestureRecognizer *g);
    // Asks the data source for the pages a turn goes to; false when the pages end there.
    bool neighbours(bool forward, std::vector<ViewController *> &out);
    void beginTurn(std::vector<ViewController *> to, bool forward, bool byUser);
    void animateTurn(double target);
    void frame();
    void endTurn(bool completed);
    void install(const std::vector<ViewController *> &vcs);
    void placePage(ViewController *vc);
    void paintTurn();

    PageTransitionStyle m_style;
    PageNavigationOrientation m_orientation;
    PageViewOptions m_options;
    bool m_doubleSided = false;
    PageViewDataSource *m_dataSource = nullptr;
    PageViewDelegate *m_delegate = nullptr;
    std::vector<QPointer<ViewController>> m_shown;
    std::unique_ptr<Turn> m_turn;
    TurnView *m_turnView = nullptr;
    GestureRecognizer *m_pan = nullptr;
    GestureRecognizer *m_tap = nullptr;
};

} // namespace kit
