/*
 * Checks, without a server or a player, the decisions taken between a track query and playback. A
 * reply is first read into an address, headers and a cache choice, with the catalogue's address
 * and default headers to fall back on; the address is then encoded for the player or refused.
 * Separately, the play mode decides which track index a command or a prefetch leads to. The tests
 * share no state: each runs a local table, and an empty optional means a refused address or no
 * track to go to.
 */
#include "media/playback/TrackAddress.h"

#include <gtest/gtest.h>

using namespace playback;

namespace {

// The fallback headers. Their agent differs from the "own" used in the replies, so the agent in a
// result tells which set was taken.
fnd::Value defaults()
{
    fnd::Dict d;
    d.set(QStringLiteral("User-Agent"), QStringLiteral("default-agent"));
    return d;
}

TEST(TrackReply, EveryReplyFormGivesItsAddressHeadersAndCacheChoice)
{
    const fnd::Value entryUrl = QStringLiteral("http://site.test/entry.mp3");
    struct Case
    {
        const char *name;
        fnd::Value reply;
        QString address;
        QString userAgent;
        bool forbidCache;
    };
    // A missing, blank or unreadable address falls back to entryUrl, but a url of the wrong type
    // does not: {"url":12} gives an empty address. Headers are taken whole or not at all: one
    // number among them (X-N) also discards the valid "own" agent beside it, and the defaults
    // stand.
    const Case cases[] = {
        {"bare address", QStringLiteral("  http://site.test/a.mp3\n"),
         QStringLiteral("http://site.test/a.mp3"), QStringLiteral("default-agent"), false},
        {"json, trimmed, no cache",
         QStringLiteral(
             R"({"url":"  http://site.test/b.mp3\r\n","forbidCache":true,"httpHeaders":{"User-Agent":"own"}})"),
         QStringLiteral("http://site.test/b.mp3"), QStringLiteral("own"), true},
        {"json header that is a number: defaults",
         QStringLiteral(
             R"({"url":"http://site.test/c.mp3","httpHeaders":{"User-Agent":"own","X-N":3}})"),
         QStringLiteral("http://site.test/c.mp3"), QStringLiteral("default-agent"), false},
        {"json without url: the catalogue's", QStringLiteral(R"({"forbidCache":false})"),
         QStringLiteral("http://site.test/entry.mp3"), QStringLiteral("default-agent"), false},
        {"broken json: the catalogue's", QStringLiteral("{not json"),
         QStringLiteral("http://site.test/entry.mp3"), QStringLiteral("default-agent"), false},
        {"failed query: the catalogue's", fnd::Value(),
         QStringLiteral("http://site.test/entry.mp3"), QStringLiteral("default-agent"), false},
        {"json url that is a number: nothing", QStringLiteral(R"({"url":12})"), QString(),
         QStringLiteral("default-agent"), false},
        {"empty text: the catalogue's", QString(), QStringLiteral("http://site.test/entry.mp3"),
         QStringLiteral("default-agent"), false},
        {"blank text: the catalogue's", QStringLiteral(" \r\n"),
         QStringLiteral("http://site.test/entry.mp3"), QStringLiteral("default-agent"), false},
        {"json url that is blank: the catalogue's", QStringLiteral(R"({"url":" "})"),
         QStringLiteral("http://site.test/entry.mp3"), QStringLiteral("default-agent"), false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const TrackReply r = readTrackReply(c.reply, entryUrl, defaults());
        EXPECT_EQ(r.address, c.address);
        EXPECT_EQ(r.headers[QStringLiteral("User-Agent")].toString(), c.userAgent);
        EXPECT_EQ(r.forbidCache, c.forbidCache);
    }
}

TEST(TrackAddress, EncodesOnlyWhatMayNotStandAndRefusesWhatIsNotHttp)
{
    struct Case
    {
        QString in;
        QString out;
    };
    const Case playable[] = {
        // An escaped "&" stays escaped: decoding it would split the query.
        {QStringLiteral("http://site.test/a.mp3?name=a%26b&x=1"),
         QStringLiteral("http://site.test/a.mp3?name=a%26b&x=1")},
        {QStringLiteral("https://site.test/第1集 上.mp3"),
         QStringLiteral("https://site.test/%E7%AC%AC1%E9%9B%86%20%E4%B8%8A.mp3")},
        // A lone "%" is a character, not a broken escape.
        {QStringLiteral("http://site.test/100%.mp3"),
         QStringLiteral("http://site.test/100%25.mp3")},
        {QStringLiteral("HTTP://site.test/a.mp3"), QStringLiteral("http://site.test/a.mp3")},
    };
    for (const Case &c : playable) {
        SCOPED_TRACE(c.in.toStdString());
        const auto url = playableAddress(c.in);
        ASSERT_TRUE(url.has_value());
        // Compared fully encoded, because toString() by default decodes some escapes for display
        // and would hide whether the spaces and Chinese characters were encoded.
        EXPECT_EQ(url->toString(QUrl::FullyEncoded), c.out);
    }
    for (const char *bad : {"file:///etc/passwd", "ftp://site.test/a.mp3", "httpfoo", "http://",
                            "/a.mp3", "", "javascript:alert(1)"})
        EXPECT_FALSE(playableAddress(QString::fromUtf8(bad)).has_value()) << bad;
}

TEST(PlayMode, CommandsMoveByTheModeAndStopAtTheEnds)
{
    const std::optional<qint64> stop;
    struct Case
    {
        int mode;
        bool next;
        qint64 last;
        std::optional<qint64> target;
    };
    const qint64 n = 5;
    // Reverse swaps the directions, so "next" from 2 is 1. Loop does not wrap here: "next" from 4
    // of 5 gives 5, one past the end, and "previous" from 0 gives kNoTrack, so whoever uses the
    // target must handle both values before indexing the catalogue.
    const Case cases[] = {
        {InOrder, true, 2, 3},
        {InOrder, true, 4, stop},
        {InOrder, false, 2, 1},
        {InOrder, false, 0, stop},
        {Reverse, true, 2, 1},
        {Reverse, true, 0, stop},
        {Reverse, false, 2, 3},
        {Reverse, false, 4, stop},
        {Loop, true, 2, 3},
        {Loop, true, 4, 5},
        {Loop, false, 2, 1},
        {Loop, false, 0, kNoTrack},
        // Unknown modes act in order; "no track" has nothing after it in order.
        {7, true, 4, stop},
        {-1, true, 1, 2},
        {InOrder, true, kNoTrack, stop},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message()
                     << "mode " << c.mode << (c.next ? " next " : " previous ") << c.last);
        EXPECT_EQ(commandTarget(c.mode, c.next, c.last, n), c.target);
    }
}

TEST(PlayMode, PrefetchFetchesTheTrackThatPlaysNext)
{
    const std::optional<qint64> none;
    struct Case
    {
        int mode;
        qint64 last;
        qint64 count;
        std::optional<qint64> target;
    };
    // Unlike a command, a prefetch in Loop wraps to a real index: after 4 of 5 comes 0. With one
    // track the next would be the same one, so there is nothing to fetch, and an empty catalogue
    // gives nothing either.
    const Case cases[] = {
        {InOrder, 1, 5, 2}, {InOrder, 4, 5, none}, {Reverse, 3, 5, 2},    {Reverse, 0, 5, none},
        {Loop, 4, 5, 0},    {Loop, 0, 1, none},    {InOrder, 0, 0, none},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message()
                     << "mode " << c.mode << " last " << c.last << " of " << c.count);
        EXPECT_EQ(prefetchTarget(c.mode, c.last, c.count), c.target);
    }
}

} // namespace
