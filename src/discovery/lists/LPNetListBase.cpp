/*
 * Loads a list page by page and keeps the paging state in step with the rows on display. A pull
 * raises m_curPageIndex and builds the parameters, the subclass sends them in jsNetListQuery, and
 * lpNetWorkDelegateQueryFinish reads from userInfo which page a reply answers. takePage adds the
 * rows and records page and filters as the last good state; after a failure the page index and the
 * filter choice return to that state. The text helpers at the top bring filter specifications into
 * one shape of groups.
 */
#include "discovery/lists/LPNetListBase.h"

#include "engine/records/ScreenQuery.h"
#include "platform/foundation/character_set.h"
#include "platform/kit/lists/table_view.h"
#include "ui/widgets/LCFilterBarBtn.h"
#include "ui/widgets/LCFilterPannel.h"

#include <algorithm>

using fnd::Array;
using fnd::Dict;
using fnd::Value;

namespace {

const QString kFilters = QStringLiteral("filters");
const QString kLastResponse = QStringLiteral("lastResponse");
const QString kDefaultKey = QStringLiteral("filter");

QString trimmed(const QString &s)
{
    return fnd::CharacterSet::whitespaceAndNewlines().trimmed(s);
}

// Texts compared with runs of digits taken as numbers ("2" before "10").
bool numericLess(const QString &a, const QString &b)
{
    qsizetype i = 0, j = 0;
    while (i < a.size() && j < b.size()) {
        if (a[i].isDigit() && b[j].isDigit()) {
            qsizetype ei = i, ej = j;
            while (ei < a.size() && a[ei].isDigit())
                ++ei;
            while (ej < b.size() && b[ej].isDigit())
                ++ej;
            QString na = a.mid(i, ei - i), nb = b.mid(j, ej - j);
            // At least one digit stays, so "000" becomes "0".
            while (na.size() > 1 && na.startsWith(u'0'))
                na.remove(0, 1);
            while (nb.size() > 1 && nb.startsWith(u'0'))
                nb.remove(0, 1);
            // Without leading zeros the longer run is the larger number, and runs of equal length
            // compare as text, so no conversion can overflow. "2" against "10" is decided by
            // length, 1 < 2.
            if (na.size() != nb.size()) return na.size() < nb.size();
            if (na != nb) return na < nb;
            i = ei;
            j = ej;
        } else {
            if (a[i] != b[j]) return a[i] < b[j];
            ++i;
            ++j;
        }
    }
    // The text with less left comes first. "a02" and "a2" both end here with nothing left and
    // count as equal, so the stable sort keeps their order.
    return a.size() - i < b.size() - j;
}

// A line with one "::" is an item, a line without it a group key. The lines "Sort", "New::1",
// "Hot::2" give one group "Sort" with two items. A line that splits into more than two parts is
// ignored, and an item ahead of any key goes to the group "filter".
Array groupsFromText(const QString &text)
{
    Array result;
    Array current;
    bool hasCurrent = false;
    for (const QString &raw : trimmed(text).split(u'\n')) {
        const QString line = trimmed(raw);
        const QStringList parts = line.split(QStringLiteral("::"));
        if (parts.size() == 2) {
            if (!hasCurrent) {
                // The group is stored before its items are known and relies on copies of an Array
                // sharing their content. A new group therefore needs a new Array; emptying the old
                // one would empty the previous group.
                current = Array();
                result.append(Dict{{"key", kDefaultKey}, {"items", current}});
                hasCurrent = true;
            }
            const QString title = trimmed(parts[0]);
            if (!title.isEmpty())
                current.append(Dict{{"title", title}, {"value", trimmed(parts[1])}});
        } else if (parts.size() == 1) {
            // An empty line inside the text selects the group "filter".
            const QString key = line.isEmpty() ? kDefaultKey : line;
            bool found = false;
            // A key that comes again continues its earlier group, so keys stay unique.
            for (const Value &group : result) {
                if (group["key"].toString() == key) {
                    current = group["items"].array();
                    found = true;
                    break;
                }
            }
            if (!found) {
                current = Array();
                result.append(Dict{{"key", key}, {"items", current}});
            }
            hasCurrent = true;
        }
    }
    return result;
}

} // namespace

// An array passes unchanged, so finished groups may go through again. A dictionary becomes one
// group "filter" with its titles in numeric order, "2" before "10".
Value LPNetListBase::formatUnKnownFilters(const Value &filters)
{
    if (filters.isArray()) return filters;
    if (filters.isText()) return groupsFromText(filters.text());
    if (filters.isDict()) {
        QStringList keys = filters.dict().keys();
        std::stable_sort(keys.begin(), keys.end(), numericLess);
        Array items;
        for (const QString &key : keys)
            items.append(Dict{{"title", key}, {"value", filters.dict().value(key)}});
        return Array{Dict{{"key", kDefaultKey}, {"items", items}}};
    }
    return Value();
}

void LPNetListBase::viewDidLoad()
{
    LCMJRefreshTableConBase::viewDidLoad();
    // These limits hold until a reply brings its own "maxPage" or "total".
    m_maxPage = 20;
    m_total = 2000;
    m_arrFilterModel = formatUnKnownFilters(m_arrFilterModel);
    // Without groups m_filterView stays null, and requests then carry no filters.
    if (m_arrFilterModel.isArray() && !m_arrFilterModel.array().isEmpty()) {
        if (m_useFilterPannel) {
            LCFilterPannel *panel = LCFilterPannel::create();
            panel->setArrFilterModel(m_arrFilterModel.array());
            panel->setFilterDelegate(this);
            panel->setBackgroundColor(view()->backgroundColor());
            tableView()->setTableHeaderView(panel);
            m_filterView = panel;
        } else {
            LCFilterBarBtn *button = LCFilterBarBtn::create(m_arrFilterModel.array(), this);
            button->setFilterDelegate(this);
            setRightBarButtons(button->barButtonItem());
            m_filterView = button;
        }
    }
    refreshControl_createRefreshControl();
}

void LPNetListBase::viewWillAppear(bool animated)
{
    LCMJRefreshTableConBase::viewWillAppear(animated);
    // A filled list is kept on return, while one still empty after a failed load tries again.
    if (!arrBaseData().isArray() || arrBaseData().array().isEmpty())
        refreshControl_manualRefreshData();
}

void LPNetListBase::onFilterViewChanged(LCFilterView *)
{
    refreshControl_manualRefreshData();
}

void LPNetListBase::refreshControl_onLoadFirstPage()
{
    // Starts at 0 because the shared path below adds one. The old rows stay until takePage
    // receives the new page.
    m_curPageIndex = 0;
    m_lastResponse = Value();
    refreshControl_onLoadMorePage();
}

void LPNetListBase::refreshControl_onLoadMorePage()
{
    // Raised on asking, so that the reply can be matched against it.
    ++m_curPageIndex;
    const qsizetype rows = arrBaseData().isArray() ? arrBaseData().array().size() : 0;
    // After three pages with 60 rows the next pull sends pageIndex 4 and offset 60. Page 1 sends
    // offset 0 even while old rows are still held.
    Dict parserParams{{"pageIndex", m_curPageIndex},
                      {"offset", m_curPageIndex == 1 ? 0 : qint64(rows)}};
    if (!m_lastResponse.isNil()) parserParams.set(kLastResponse, m_lastResponse);
    if (m_filterView) {
        // A copy, so later taps in the filter view do not change what this request records as
        // sent.
        const Dict choice = m_filterView->dicUsingValue().deepCopy();
        parserParams.set(kFilters, choice);
        // With a single group the chosen value also goes out alone, readable without the group's
        // key.
        if (m_arrFilterModel.array().size() == 1 && !choice.isEmpty())
            parserParams.set(kDefaultKey, choice.begin()->second);
    }
    Dict userInfo = ScreenQuery::userInfo(callbackTarget(), ParserParams{parserParams});
    if (rows == 0 || m_curPageIndex == 1) {
        userInfo.set(QStringLiteral("loadFinishTipEmpty"), QString());
        userInfo.set(QStringLiteral("loadFinishTipFail"), QStringLiteral("获取列表失败"));
    }
    jsNetListQuery(parserParams, userInfo);
}

void LPNetListBase::jsNetListQuery(Dict, Dict) {}

void LPNetListBase::lpNetWorkDelegateQueryFinish(const Value &response, const Dict &,
                                                 const Dict &userInfo)
{
    // A reply to a page other than the one last asked for belongs to an earlier load.
    if (QueryReply{userInfo}.sentParams().pageIndex() != m_curPageIndex) return;
    if (response.isDict()) {
        takePage(response.dict(), userInfo);
    } else {
        // If page 4 fails after page 3, the index returns to 3 and the next pull asks for 4 again.
        m_curPageIndex = m_lastPageIndex;
        const bool shown = arrBaseData().isArray() && !arrBaseData().array().isEmpty();
        // After a failure further pages stay open only if rows are shown and the engine marked a
        // network error.
        const bool more = shown && userInfo.contains(QStringLiteral("netError"));
        refreshControlResult_successLoad_reload(false, more);
    }
    restoreFilters();
}

void LPNetListBase::takePage(const Dict &response, const Dict &userInfo)
{
    const ParserParams params = QueryReply{userInfo}.sentParams();
    m_lastPageIndex = params.pageIndex();
    // Page 1 replaces the rows only now that its reply is here, so a failed pull leaves the old
    // list in place.
    if (m_lastPageIndex == 1 || !arrBaseData().isArray()) setArrBaseData(Array());
    const Value list = response.value(QStringLiteral("list"));
    if (list.isArray()) arrBaseData().array().appendAll(list.array());
    if (response.contains(QStringLiteral("total")))
        m_total = response.value(QStringLiteral("total")).toInt();
    if (response.contains(QStringLiteral("maxPage")))
        m_maxPage = response.value(QStringLiteral("maxPage")).toInt();
    const qsizetype rows = arrBaseData().array().size();
    // The reply's own "more" wins; otherwise both limits must leave room. With maxPage 20 and
    // total 45, page 3 ends the list at 45 rows, since 45 < 45 is false.
    const bool more = response.contains(QStringLiteral("more"))
                          ? response.value(QStringLiteral("more")).toBool()
                          : m_curPageIndex < m_maxPage && rows < m_total;
    const Value filters = params.d.value(kFilters);
    m_lastFilters = filters.isDict() ? filters.dict().deepCopy() : Dict();
    // The presence of the key counts, not its value. The whole reply then goes back with the next
    // page's request as "lastResponse".
    if (response.contains(QStringLiteral("sendResponseOnRequest")))
        m_lastResponse = response;
    else
        m_lastResponse = Value();
    refreshControlResult_successLoad_reload(true, more);
}

// Puts the filter view back to the filters of the last page taken. If a switch from A to B fails
// to load, the rows are still A's and the choice returns to A. The copy keeps later taps out of
// m_lastFilters.
void LPNetListBase::restoreFilters()
{
    if (m_filterView && !(m_lastFilters == m_filterView->dicUsingValue()))
        m_filterView->setDicUsingValue(m_lastFilters.deepCopy());
}
