/*
 * Turns the rules of one book source into the tabs of three store homes. Each home first sets its
 * action type, save key and tip, then lets the base class load. Its createCons looks up the
 * source's entry for that action type and appends a screen and a title for each usable part. The
 * search handlers work on lastSourceName() and open their screen through the router.
 */
#include "discovery/store/StoreHomes.h"

#include "ui/routing/LCControllerManager.h"
#include "ui/toolbox/LCInterfaceTool.h"
#include "discovery/lists/BookListCon.h"
#include "discovery/lists/ShupingListCon.h"
#include "discovery/DiscoveryServices.h"
#include "engine/network/LPNetWork1.h"
#include "engine/source/BookSourceModelManager.h"
#include "platform/kit/navigation/navigation_bar.h"

#include <algorithm>

using fnd::Dict;
using fnd::Value;

namespace {

// The model is looked up afresh on each call. A name the store does not list gives a Value without
// rules, so callers test the result with isDict() or existConfig() before using it.
Value sourceModel(const QString &name)
{
    return discovery::DiscoveryServices::current().store->dicModelList().value(name);
}

QStringList titlesByName(const Dict &entry)
{
    QStringList titles = entry.keys();
    // The stable sort keeps titles that titleLess finds equal in the order of keys().
    std::stable_sort(titles.begin(), titles.end(), BookStoreBaseCon::titleLess);
    return titles;
}

} // namespace

// ---- BookWorldHomeCon

void BookWorldHomeCon::viewDidLoad()
{
    // These fields must be set before the base's viewDidLoad, so that its work already sees this
    // home's values.
    m_noneSourceTip = QStringLiteral("无法使用分类，请前往配置");
    m_actionType = QStringLiteral("bookWorld");
    m_saveKey = QStringLiteral("bookworldSourceName");
    m_addSearchBtn = true;
    BookStoreBaseCon::viewDidLoad();
}

QStringList BookWorldHomeCon::orderedTitles(const Dict &entry)
{
    // Only the first category decides which order is used, and the empty test comes first because
    // begin() of an empty entry must not be read. With indexes A=2, B=0, C=1 the result is B, C,
    // A.
    if (entry.isEmpty() || entry.begin()->second["_sIndex"].isNothing()) return titlesByName(entry);
    QStringList titles = entry.keys();
    std::stable_sort(titles.begin(), titles.end(), [&entry](const QString &a, const QString &b) {
        return entry.value(a)["_sIndex"].toInt() < entry.value(b)["_sIndex"].toInt();
    });
    return titles;
}

void BookWorldHomeCon::createCons(std::vector<kit::ViewController *> &cons, QStringList &titles,
                                  const QString &sourceName)
{
    const Value entry = sourceModel(sourceName)[m_actionType];
    if (!entry.isDict()) return;
    for (const QString &title : orderedTitles(entry.dict())) {
        const Value config = entry.dict().value(title);
        // A category without usable rules is skipped before either list grows, so cons and titles
        // stay in step, index by index.
        if (!LPNetWork1::existConfig(config)) continue;
        BookListCon *list = BookListCon::create();
        list->setSourceName(sourceName);
        list->setDicConfig(config);
        cons.push_back(list);
        titles << title;
    }
}

void BookWorldHomeCon::onSearchBtnEvent()
{
    // The rules are checked at the tap, so a source that cannot search gets a message instead of a
    // search screen with nothing to ask.
    if (!LPNetWork1::existConfig(sourceModel(lastSourceName())["searchBook"])) {
        LCInterfaceTool::sharedInstance().showHudText(QStringLiteral("该站点无搜索配置"), view());
        return;
    }
    LCControllerManager &router = LCControllerManager::sharedInstance();
    // The router may return null for the class name; the user is then told that the screen is not
    // supported.
    if (kit::ViewController *search = router.get(QStringLiteral("BookSearchController"),
                                                 Dict{{"searchSourceName", lastSourceName()}}))
        router.pushOrPresentController(this, search);
    else
        LCControllerManager::showNotSupported();
}

// ---- ShudanHomeCon

void ShudanHomeCon::viewDidLoad()
{
    m_noneSourceTip = QStringLiteral("无法使用书单，请前往配置");
    m_actionType = QStringLiteral("shudanList");
    m_saveKey = QStringLiteral("shudanSourceName");
    m_addSearchBtn = true;
    BookStoreBaseCon::viewDidLoad();
}

void ShudanHomeCon::createCons(std::vector<kit::ViewController *> &cons, QStringList &titles,
                               const QString &sourceName)
{
    // The model is kept whole because both the tabs and the state of the search button are read
    // from it.
    const Value model = sourceModel(sourceName);
    const Value entry = model[m_actionType];
    LCControllerManager &router = LCControllerManager::sharedInstance();
    if (entry.isDict()) {
        for (const QString &title : titlesByName(entry.dict())) {
            const Value config = entry.dict().value(title);
            if (!LPNetWork1::existConfig(config)) continue;
            // The book-list screen is reached by class name; without it there is no tab.
            kit::ViewController *list =
                router.get(QStringLiteral("ShudanListCon"),
                           Dict{{"sourceName", sourceName}, {"dicConfig", config}});
            // Skipping before the title is added keeps both lists the same length.
            if (!list) continue;
            cons.push_back(list);
            titles << title;
        }
    }
    // This stands outside the test for lists, so a source without any still updates the button
    // left by the previous source. The button may be null.
    if (m_searchBtn) m_searchBtn->setEnabled(LPNetWork1::existConfig(model["searchShudan"]));
}

void ShudanHomeCon::onSearchBtnEvent()
{
    LCControllerManager &router = LCControllerManager::sharedInstance();
    // The same class serves lists and search; "search" set to true, without a "dicConfig", asks
    // for the search.
    if (kit::ViewController *search =
            router.get(QStringLiteral("ShudanListCon"),
                       Dict{{"sourceName", lastSourceName()}, {"search", true}}))
        router.pushOrPresentController(this, search);
    else
        LCControllerManager::showNotSupported();
}

// ---- ShequHomeCon

void ShequHomeCon::viewDidLoad()
{
    m_noneSourceTip = QStringLiteral("无法使用广场，请前往配置");
    m_actionType = QStringLiteral("shupingHome");
    m_saveKey = QStringLiteral("shequSourceName");
    m_addSearchBtn = false;
    BookStoreBaseCon::viewDidLoad();
}

void ShequHomeCon::createCons(std::vector<kit::ViewController *> &cons, QStringList &titles,
                              const QString &sourceName)
{
    // Here the entry itself is the rule set, not a dictionary of titles, so there is at most one
    // tab.
    if (!LPNetWork1::existConfig(sourceModel(sourceName)[m_actionType])) return;
    ShupingListCon *list = ShupingListCon::create();
    list->setSourceName(sourceName);
    list->setShupingHome(true);
    cons.push_back(list);
    // A title is added even for the single tab, to match the one screen in cons.
    titles << QString();
}
