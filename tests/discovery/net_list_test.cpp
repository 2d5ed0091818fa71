// The paged request list base with replies delivered by hand: the parameters each page
// carries, the stop rule, recovery after a failed page, filter rollback, and replies to a
// page that is no longer the one asked for.

#include "lists_fixture.h"

#include "discovery/lists/LPNetListBase.h"
#include "platform/kit/lists/refresh_control.h"
#include "platform/kit/lists/table_view.h"
#include "ui/widgets/LCFilterPannel.h"

using fnd::Array;
using fnd::Dict;
using fnd::Value;

// Replaces the sending step of the list: a request is written down instead of sent, and the test
// decides when, in what order and with what it is answered.
class HandList : public LPNetListBase
{
    Q_OBJECT
public:
    static HandList *create() { return ui::createScreen<HandList>(); }
    void jsNetListQuery(Dict parserParams, Dict userInfo) override
    {
        Q_UNUSED(parserParams);
        asked.push_back(userInfo);
    }
    // Answers the n-th request (0-based) with rows named after its page, or a failure.
    void answer(size_t n, const Value &response, bool netError = false)
    {
        // The reply goes back with the userInfo of its own request, which is how a test can answer
        // an old page after a newer one was asked for. at() throws if that request was never made.
        Dict info = asked.at(n);
        if (netError) info.set(QStringLiteral("netError"), QStringLiteral("网络错误"));
        lpNetWorkDelegateQueryFinish(response, {}, info);
    }
    // Builds a response with rows that tell their origin: page(2, 3) lists p2r0, p2r1 and p2r2.
    // Keys in extra are set last and so win over "list".
    static Dict page(qint64 index, int rows, const Dict &extra = {})
    {
        Array list;
        for (int i = 0; i < rows; ++i)
            list.append(QStringLiteral("p%1r%2").arg(index).arg(i));
        Dict r{{"list", list}};
        for (const auto &[k, v] : extra)
            r.set(k, v);
        return r;
    }
    // Requests in the order they were made, retries and refreshes included, so an index here is
    // not a page number.
    std::vector<Dict> asked;

protected:
    void viewDidLoad() override
    {
        // The filter has to be set before the base class loads, so that the first request already
        // carries it. The first line is the key and the others are label::value; the first option
        // is the default, giving {"cat": "all"}.
        setArrFilterModel(QStringLiteral("cat\n全部::all\n玄幻::xh"));
        setUseFilterPannel(true);
        LPNetListBase::viewDidLoad();
    }
};

class NetList : public ListsTest
{
protected:
    // Half a second on the clock is enough for the pushed list to ask for its first page, so asked
    // holds one entry on return.
    HandList *open()
    {
        HandList *list = HandList::create();
        push(list);
        wait(0.5);
        return list;
    }
    static Value param(const Dict &info, const char *key)
    {
        return info.value(QStringLiteral("parserParams"))[key];
    }
    static qint64 rows(HandList *l) { return l->arrBaseData().array().size(); }
    static kit::RefreshState footer(HandList *l)
    {
        return l->tableView()->refreshFooter()->state();
    }
};

TEST_F(NetList, PagesCarryTheirParametersAndStopOnMoreFalse)
{
    HandList *list = open();
    ASSERT_EQ(list->asked.size(), 1u);
    const Dict first = list->asked[0];
    EXPECT_EQ(param(first, "pageIndex").toInt(), 1);
    EXPECT_EQ(param(first, "offset").toInt(), 0);
    EXPECT_EQ(param(first, "filters"), Value(Dict{{"cat", "all"}}));
    EXPECT_EQ(param(first, "filter").toString(), QStringLiteral("all"));
    EXPECT_EQ(first.value(QStringLiteral("loadFinishTipFail")).toString(),
              QStringLiteral("获取列表失败"));

    // With "sendResponseOnRequest" in a response, the next request carries that response as
    // "lastResponse". The next offset is the number of rows so far, 20.
    list->answer(0, HandList::page(1, 20, {{"sendResponseOnRequest", 1}}));
    EXPECT_EQ(rows(list), 20);
    list->refreshControl_manualLoadMoreData();
    wait(0.5);
    ASSERT_EQ(list->asked.size(), 2u);
    EXPECT_EQ(param(list->asked[1], "offset").toInt(), 20);
    EXPECT_TRUE(param(list->asked[1], "lastResponse").isDict());
    // The failure tip goes with the first page; a further page that fails does not bring it.
    EXPECT_FALSE(list->asked[1].contains(QStringLiteral("loadFinishTipFail")));
    // "more" false ends paging although "total" says there are more rows.
    list->answer(1, HandList::page(2, 20, {{"more", false}, {"total", 100}}));
    EXPECT_EQ(rows(list), 40);
    EXPECT_EQ(footer(list), kit::RefreshState::NoMoreData);
}

TEST_F(NetList, WithoutStopKeysTwentyPagesAtMost)
{
    HandList *list = open();
    // Request n is for page n + 1. After pages 1 to 19 the footer can load more; the answer to n =
    // 19 is page 20, and the footer closes although no response said to stop.
    for (size_t n = 0; n < 20; ++n) {
        list->answer(n, HandList::page(qint64(n + 1), 1));
        if (n < 19) {
            EXPECT_EQ(footer(list), kit::RefreshState::Idle) << n;
            list->refreshControl_manualLoadMoreData();
            wait(0.5);
        }
    }
    EXPECT_EQ(footer(list), kit::RefreshState::NoMoreData);
}

TEST_F(NetList, AFailedPageIsAskedAgainAndKeepsTheRows)
{
    HandList *list = open();
    list->answer(0, HandList::page(1, 20));
    list->refreshControl_manualLoadMoreData();
    wait(0.5);
    list->answer(1, HandList::page(2, 20));
    list->refreshControl_manualLoadMoreData();
    wait(0.5);
    // Page 3 fails on the network: the 40 rows stay, the current page remains 2 and the footer is
    // ready again, so the next load asks for page 3 once more as the fourth request.
    list->answer(2, Value(), true);
    EXPECT_EQ(rows(list), 40);
    EXPECT_EQ(list->curPageIndex(), 2);
    EXPECT_EQ(footer(list), kit::RefreshState::Idle);
    list->refreshControl_manualLoadMoreData();
    wait(0.5);
    ASSERT_EQ(list->asked.size(), 4u);
    EXPECT_EQ(param(list->asked[3], "pageIndex").toInt(), 3);
    // A failure that is not the network's ends paging.
    list->answer(3, Value());
    EXPECT_EQ(rows(list), 40);
    EXPECT_EQ(footer(list), kit::RefreshState::NoMoreData);
}

TEST_F(NetList, AFilterWhoseLoadFailedIsTakenBack)
{
    HandList *list = open();
    list->answer(0, HandList::page(1, 5));
    auto *panel = dynamic_cast<LCFilterPannel *>(list->filterView());
    ASSERT_TRUE(panel);
    EXPECT_TRUE(list->tableView()->tableHeaderView() == panel);
    // Item 1 of section 0 is the second option, 玄幻::xh. Choosing it starts again from page 1.
    panel->collectionViewDidSelectItemAtIndexPath(panel, kit::IndexPath::forItem(1, 0));
    wait(0.5);
    ASSERT_EQ(list->asked.size(), 2u);
    EXPECT_EQ(param(list->asked[1], "filters"), Value(Dict{{"cat", "xh"}}));
    EXPECT_EQ(param(list->asked[1], "pageIndex").toInt(), 1);
    // The failed load puts the panel back to "all", so that the filter shown agrees with the five
    // rows still on the list.
    list->answer(1, Value(), true);
    EXPECT_EQ(panel->dicUsingValue(), (Dict{{"cat", "all"}}));
    EXPECT_EQ(rows(list), 5);
}

// The requests are page 1, page 2 and page 1 again. The second is answered last but one, when the
// list is already waiting for the third.
TEST_F(NetList, ALateReplyToAnEarlierPageIsDropped)
{
    HandList *list = open();
    list->answer(0, HandList::page(1, 20));
    list->refreshControl_manualLoadMoreData();
    wait(0.5);
    // Page 2 is on its way when the user pulls the list back to page 1.
    list->refreshControl_manualRefreshData();
    wait(0.5);
    ASSERT_EQ(list->asked.size(), 3u);
    // Nothing may change on this reply: its rows are not added and the header keeps spinning,
    // since the refresh itself is still unanswered.
    list->answer(1, HandList::page(2, 20));
    EXPECT_EQ(rows(list), 20);
    EXPECT_EQ(list->arrBaseData().array().at(0).toString(), QStringLiteral("p1r0"));
    EXPECT_EQ(list->curPageIndex(), 1);
    EXPECT_TRUE(list->tableView()->refreshHeader()->isRefreshing());
    // A refresh replaces the rows instead of adding to them: 3 remain, not 23.
    list->answer(2, HandList::page(1, 3));
    EXPECT_EQ(rows(list), 3);
    EXPECT_EQ(list->lastPageIndex(), 1);
    EXPECT_FALSE(list->tableView()->refreshHeader()->isRefreshing());
}

#include "net_list_test.moc"
