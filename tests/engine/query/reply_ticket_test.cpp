// Reply tickets: a newer request or dropAll() leaves the older tickets stale, a ticket rides
// in a query's user info and comes back from it, and a reply without one is never current.

#include "engine/query/ReplyTicket.h"

#include <gtest/gtest.h>

TEST(ReplyTickets, OnlyTheLatestRequestIsCurrent)
{
    ReplyTickets tickets;
    EXPECT_FALSE(tickets.isCurrent(tickets.current())) << "no request yet";
    const ReplyTicket first = tickets.next();
    EXPECT_TRUE(tickets.isCurrent(first));
    const ReplyTicket second = tickets.next();
    EXPECT_FALSE(tickets.isCurrent(first));
    EXPECT_TRUE(tickets.isCurrent(second));
    EXPECT_EQ(tickets.current(), second);
    tickets.dropAll();
    EXPECT_FALSE(tickets.isCurrent(second));
    EXPECT_TRUE(tickets.isCurrent(tickets.next()));
}

TEST(ReplyTickets, TravelInTheUserInfo)
{
    ReplyTickets tickets;
    const ReplyTicket asked = tickets.next();
    fnd::Dict userInfo{{"tryCount", 2}};
    asked.stamp(userInfo);
    EXPECT_EQ(ReplyTicket::of(userInfo), asked);
    EXPECT_TRUE(tickets.isCurrent(userInfo));
    tickets.next();
    EXPECT_FALSE(tickets.isCurrent(userInfo)) << "a reply of an earlier request";

    // A reply whose user info holds no ticket, or not a number, is never taken for the latest.
    ReplyTickets fresh;
    for (const fnd::Dict &info : {fnd::Dict{}, fnd::Dict{{ReplyTicket::kUserInfoKey, "x"}}})
        EXPECT_FALSE(fresh.isCurrent(info));
}
