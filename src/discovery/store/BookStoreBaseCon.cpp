/*
 * Runs a store home: chooses a book source, has the subclass create its pages, and keeps the title
 * bar, the swiped pages and their appearance in step. Each appearance and each confirmed pick goes
 * through resetContent(), which asks getUseSourceName() for the source, calls clear() if it
 * changed and builds the pages if there are none. Tab taps and swipes both end in showPage().
 * m_lastSourceName and m_pageContentScrollView together tell whether the pages on hand still fit.
 */
#include "discovery/store/BookStoreBaseCon.h"

#include "core/device/LCDeviceInfoManager.h"
#include "ui/routing/LCControllerManager.h"
#include "ui/toolbox/LCInterfaceTool.h"
#include "discovery/DiscoveryServices.h"
#include "engine/network/LPNetWork1.h"
#include "engine/source/BookSourceModelManager.h"
#include "platform/foundation/user_defaults.h"
#include "platform/kit/controls/controls.h"
#include "platform/kit/application/device_profile.h"
#include "platform/kit/views/image.h"
#include "platform/kit/navigation/navigation_bar.h"
#include "platform/kit/navigation/navigation_controller.h"
#include "platform/kit/application/pickers.h"

#include <QCollator>
#include <QLocale>

using fnd::Dict;
using fnd::Value;

namespace {

constexpr double kTitleBarHeight = 37.5;

QColor rgb(float r, float g, float b)
{
    return LCDeviceInfoManager::colorWithRed(r, g, b).current();
}

// Where the home's content starts: under a translucent bar that covers the view's top.
double contentTop(kit::ViewController *vc)
{
    kit::NavigationController *nav = vc->navigationController();
    if (!nav || nav->isNavigationBarHidden() || !nav->navigationBar()->isTranslucent()) return 0;
    // Both edges are measured in the navigation view. With the bar's bottom at 88, a view starting
    // at 0 gets 88 and one already starting at 88 gets 0.
    const double viewTop = vc->view()->convertPoint(QPointF(0, 0), nav->view()).y();
    return std::max(0.0, nav->navigationBar()->frame().bottom() - viewTop);
}

} // namespace

BookStoreBaseCon::~BookStoreBaseCon()
{
    // The scroll view is not deleted here, so it must lose its pointer to this home before the
    // home is gone.
    if (m_pageContentScrollView) m_pageContentScrollView->delegate = nullptr;
}

bool BookStoreBaseCon::titleLess(const QString &a, const QString &b)
{
    // ICU's collation for Chinese orders by pinyin; built once, used on the main thread.
    static const QCollator collator = [] {
        QCollator c{QLocale(QLocale::Chinese, QLocale::China)};
        // Digits compare as numbers, so a title with 2 sorts before the same title with 10.
        c.setNumericMode(true);
        return c;
    }();
    return collator.compare(a, b) < 0;
}

void BookStoreBaseCon::viewDidLoad()
{
    LCViewControllerBase::viewDidLoad();
    // The button callbacks hold a guarded pointer, so a tap that outlives the home does nothing.
    QPointer<BookStoreBaseCon> self(this);
    m_switchBtn = kit::BarButtonItem::withTitle(QStringLiteral("切换"), kit::BarButtonItem::Plain,
                                                [self](kit::BarButtonItem *) {
                                                    if (self) self->onSwitchBtnEvent();
                                                });
    BarItems items{m_switchBtn};
    if (m_addSearchBtn) {
        m_searchBtn = kit::BarButtonItem::withTitle(
            QStringLiteral("搜索"), kit::BarButtonItem::Plain, [self](kit::BarButtonItem *) {
                if (self) self->onSearchBtnEvent();
            });
        items.push_back(m_searchBtn);
    }
    setRightBarButtons(items);
}

void BookStoreBaseCon::viewWillAppear(bool animated)
{
    LCViewControllerBase::viewWillAppear(animated);
    resetContent();
}

std::vector<kit::ViewController *> BookStoreBaseCon::pageControllers() const
{
    std::vector<kit::ViewController *> pages;
    for (const QPointer<kit::ViewController> &page : m_pages) {
        if (page) pages.push_back(page);
    }
    return pages;
}

std::vector<kit::ViewController *> BookStoreBaseCon::shownChildren() const
{
    // Only the current page is reported, which keeps the other tabs out of the home's appearance.
    // Before the pages are built, or if this page was destroyed, the list is empty.
    if (m_currentPage >= 0 && m_currentPage < int(m_pages.size()) && m_pages[size_t(m_currentPage)])
        return {m_pages[size_t(m_currentPage)].data()};
    return {};
}

QString BookStoreBaseCon::weightestSourceNameByActionType(const QString &action)
{
    const Dict models = discovery::DiscoveryServices::current().store->dicModelList();
    // For these two actions a non-empty dictionary or array counts as an offer; for the others
    // existConfig() decides.
    const bool group =
        action == QLatin1String("bookWorld") || action == QLatin1String("shudanList");
    QString best, bestText;
    qint64 bestWeight = 0, bestTextWeight = 0;
    for (const auto &[name, model] : models) {
        const qint64 weight = model["weight"].toInt();
        if (!model["enable"].toBool() || weight < 1) continue;
        if (!action.isEmpty()) {
            const Value entry = model[action];
            const bool offers = group ? (entry.isDict() && !entry.dict().isEmpty()) ||
                                            (entry.isArray() && !entry.array().isEmpty())
                                      : LPNetWork1::existConfig(entry);
            if (!offers) continue;
        }
        // One pass tracks two leaders, the best of all and the best text source. The strict
        // comparison keeps the earlier of two equal weights. A text source of weight 3 is returned
        // even if another type has weight 9.
        if (best.isEmpty() || weight > bestWeight) {
            best = name;
            bestWeight = weight;
        }
        if (BookSourceModelManager::sourceTypeBySourceModel(model) == QLatin1String("text") &&
            (bestText.isEmpty() || weight > bestTextWeight)) {
            bestText = name;
            bestTextWeight = weight;
        }
    }
    return bestText.isEmpty() ? best : bestText;
}

QString BookStoreBaseCon::getUseSourceName()
{
    const discovery::DiscoveryServices &services = discovery::DiscoveryServices::current();
    QString name = services.defaults->string(m_saveKey);
    const Value model = name.isEmpty() ? Value() : services.store->dicModelList().value(name);
    // The saved choice only has to exist and be enabled. If it is not, the fallback below leaves
    // the saved name alone, so that source is used again once it is enabled.
    if (model.isDict() && model["enable"].toBool()) return name;
    name = weightestSourceNameByActionType(m_actionType);
    if (name.isEmpty()) {
        clear();
        showNoneSourceAlert();
    }
    return name;
}

void BookStoreBaseCon::openSourceList()
{
    if (kit::ViewController *list = LCControllerManager::sharedInstance().get(
            QStringLiteral("ConfigSourceModelListCon"), Dict()))
        LCControllerManager::sharedInstance().pushOrPresentController(this, list);
    else
        LCControllerManager::showNotSupported();
}

void BookStoreBaseCon::showNoneSourceAlert()
{
    // The view goes up along with the alert, so the ways to get a source remain after the alert is
    // cancelled.
    showNoneSourceView();
    QPointer<BookStoreBaseCon> self(this);
    LCInterfaceTool::sharedInstance().showAlert(this, QStringLiteral("无可用站点"), m_noneSourceTip,
                                                QStringLiteral("取消"), QStringLiteral("配置"),
                                                nullptr, [self](kit::AlertAction *) {
                                                    if (self) self->openSourceList();
                                                });
}

void BookStoreBaseCon::showNoneSourceView()
{
    if (!m_noneSourceView) {
        QPointer<BookStoreBaseCon> self(this);
        m_noneSourceView = new ui::EmptyStateView(
            kit::icons::BookOpen, QStringLiteral("无可用站点"), m_noneSourceTip,
            {{QStringLiteral("配置书源"),
              [self] {
                  if (self) self->openSourceList();
              }},
             {QStringLiteral("导入书源"),
              [self] {
                  if (self) kit::presentOpenPanel(self, {QStringLiteral("书源 (*.qbs)")});
              }}},
            view());
        m_noneSourceView->setAutoresizingMask(kit::FlexibleWidth | kit::FlexibleHeight);
    }
    // The view is created once, but its frame follows the current bounds and bar each time. With
    // 800 of height and a bar covering 88, it starts at 88 and is 712 high.
    const double top = contentTop(this);
    m_noneSourceView->setFrame(view()->bounds().adjusted(0, top, 0, 0));
    m_noneSourceView->setBackgroundColor(view()->backgroundColor());
    m_noneSourceView->setHidden(false);
    m_noneSourceView->raise();
}

void BookStoreBaseCon::resetContent()
{
    const QString name = getUseSourceName();
    if (name.isEmpty()) return;
    if (m_noneSourceView) m_noneSourceView->setHidden(true);
    // clear() also empties m_lastSourceName, so the new name has to be stored after it.
    if (name != m_lastSourceName) {
        clear();
        m_lastSourceName = name;
        setTitle(name);
    }
    // Pages that still stand belong to this same source and are kept, with the tab the user was
    // on.
    if (m_pageContentScrollView) return;
    std::vector<kit::ViewController *> cons;
    QStringList titles;
    createCons(cons, titles, name);
    // With nothing built the scroll view stays null, so the next appearance asks the subclass
    // again.
    if (cons.empty()) return;
    buildPages(cons, titles);
}

void BookStoreBaseCon::buildPages(const std::vector<kit::ViewController *> &cons,
                                  const QStringList &titles)
{
    const double scale = kit::DeviceProfile::current().scale;
    kit::PageTitleViewConfig config;
    config.titleFont = kit::systemFont(14);
    config.titleColor = LCDeviceInfoManager::colorWithWhite(0).current();
    config.titleSelectedColor = rgb(219, 89, 60);
    config.indicatorColor = config.titleSelectedColor;
    config.indicatorStyle = 3;
    config.indicatorCornerRadius = config.indicatorHeight / 2;
    config.indicatorDynamicWidth = 12;
    config.indicatorToBottomDistance = 3;
    config.bottomSeparatorColor = LCDeviceInfoManager::colorWithWhite(235).current();
    // 1 / scale is one device pixel in points: at scale 2 the extra title width is 23.5 and the
    // inset spacing is 4.
    config.titleAdditionalWidth = 23 + 1 / scale;
    config.contentInsetSpacing = 5 - 2 / scale;
    config.equivalence = false;

    const QRectF bounds = view()->bounds();
    const double top = contentTop(this);
    m_pageTitleView = new kit::PageTitleView(QRectF(0, top, bounds.width(), kTitleBarHeight),
                                             titles, config, this, view());
    m_pageTitleView->setBackgroundColor(view()->backgroundColor());
    m_pageTitleView->setAutoresizingMask(kit::FlexibleWidth);

    m_pages.assign(cons.begin(), cons.end());
    m_currentPage = 0;
    for (kit::ViewController *page : cons)
        page->setParent(this); // the pages end with the home
    // One page covers the title bar.
    const double y = top + (cons.size() >= 2 ? kTitleBarHeight : 0);
    // With bounds 700 high and top at 88, two pages start at 125.5 and are 574.5 high; a single
    // page starts at 88.
    m_pageContentScrollView = new kit::PageContentScrollView(
        QRectF(0, y, bounds.width(), std::max(0.0, bounds.height() - y)), this, cons, view());
    m_pageContentScrollView->setAutoresizingMask(kit::FlexibleWidth | kit::FlexibleHeight);
    m_pageContentScrollView->delegate = this;
    // A home already on screen, as after a switch, gets no new appearance of its own to pass on,
    // so the first page is told here. Otherwise the page takes part through shownChildren().
    if (viewVisible()) {
        cons.front()->beginAppearanceTransition(true, false);
        cons.front()->endAppearanceTransition();
    }
}

void BookStoreBaseCon::clear()
{
    m_lastSourceName.clear();
    if (m_pageContentScrollView) {
        const bool visible = viewVisible();
        for (const QPointer<kit::ViewController> &page : m_pages) {
            if (!page) continue;
            // A page on screen is taken through its disappearance before it is removed, so its
            // appear and disappear calls stay paired.
            if (visible && page->appearState() == kit::AppearState::Appeared) {
                page->beginAppearanceTransition(false, false);
                page->endAppearanceTransition();
            }
            page->removeFromParentViewController();
            page->deleteLater();
        }
        m_pages.clear();
        // deleteLater() leaves the scroll view alive until the event loop runs, so its delegate is
        // cut first and it cannot report to pages that are gone.
        m_pageContentScrollView->delegate = nullptr;
        m_pageContentScrollView->removeFromSuperview();
        m_pageContentScrollView->deleteLater();
        m_pageContentScrollView = nullptr;
    }
    if (m_pageTitleView) {
        m_pageTitleView->removeFromSuperview();
        m_pageTitleView->deleteLater();
        m_pageTitleView = nullptr;
    }
    m_currentPage = 0;
}

void BookStoreBaseCon::onSwitchBtnEvent()
{
    discovery::SourcePicker *picker = discovery::DiscoveryServices::current().picker;
    if (!picker) {
        LCInterfaceTool::sharedInstance().showAlert(
            this, QStringLiteral("无法切换站点"), QStringLiteral("此版本还没有站点选择界面"),
            QStringLiteral("确定"), QString(), nullptr, nullptr);
        return;
    }
    QPointer<BookStoreBaseCon> self(this);
    // The picker may answer after the home is gone, hence the guarded pointer.
    picker->pickSource(this, m_actionType, m_lastSourceName, [self](const QString &name) {
        if (self) self->onBookSourceSwitch(name);
    });
}

void BookStoreBaseCon::onBookSourceSwitch(const QString &useSourceName)
{
    // The choice is saved first because resetContent() reads it back through getUseSourceName().
    // Picking the source already in use leaves its pages untouched.
    discovery::DiscoveryServices::current().defaults->set(m_saveKey, useSourceName);
    resetContent();
}

void BookStoreBaseCon::showPage(int index)
{
    // A repeated report of the current index ends here, so a page does not appear twice when a tab
    // tap and the scroll view both name it.
    if (index == m_currentPage || index < 0 || index >= int(m_pages.size())) return;
    kit::ViewController *old = m_pages[size_t(m_currentPage)];
    kit::ViewController *next = m_pages[size_t(index)];
    m_currentPage = index;
    // While the home is off screen only the index changes; the new page then appears together with
    // the home.
    if (!viewVisible()) return;
    if (old) old->beginAppearanceTransition(false, false);
    if (next) next->beginAppearanceTransition(true, false);
    if (old) old->endAppearanceTransition();
    if (next) next->endAppearanceTransition();
}

void BookStoreBaseCon::pageTitleViewSelectedIndex(kit::PageTitleView *, int index)
{
    // Between clear() and the next build there are no pages to move to.
    if (!m_pageContentScrollView) return;
    m_pageContentScrollView->setPageContentScrollViewCurrentIndex(index);
    showPage(index);
}

void BookStoreBaseCon::pageContentScrollViewProgress(kit::PageContentScrollView *, double progress,
                                                     int originalIndex, int targetIndex)
{
    // Progress moves only the title bar's marker; the current page changes when an index is
    // reported.
    if (m_pageTitleView)
        m_pageTitleView->setPageTitleViewWithProgress(progress, originalIndex, targetIndex);
}

void BookStoreBaseCon::pageContentScrollViewIndex(kit::PageContentScrollView *, int index)
{
    showPage(index);
}

// A home that does not override this gets no pages, since resetContent() stops at an empty list.
void BookStoreBaseCon::createCons(std::vector<kit::ViewController *> &, QStringList &,
                                  const QString &)
{
}
