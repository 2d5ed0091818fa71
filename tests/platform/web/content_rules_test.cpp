// Content rules: which lists compile, and which requests a compiled list blocks.

#include "platform/web/content_rules.h"

#include <gtest/gtest.h>

using web::ContentRules;
using web::ResourceType;

// Each rejected list breaks one thing: an unmatched parenthesis in the filter, no trigger, an
// empty filter, an unknown action or resource type, both domain conditions at once, a hiding
// action without a selector, an object where the array belongs, or text that is not JSON. An empty
// array is a valid list and compiles.
TEST(ContentRules, ListsTheFormatDoesNotAllowDoNotCompile)
{
    const struct
    {
        const char *json;
        bool compiles;
    } cases[] = {
        {R"([{"trigger":{"url-filter":".*","resource-type":["image"]},"action":{"type":"block"}}])",
         true},
        {R"([{"trigger":{"url-filter":"ad"},"action":{"type":"css-display-none","selector":".ad"}}])",
         true},
        {R"([{"trigger":{"url-filter":".*"},"action":{"type":"make-https"}}])", true},
        {R"([])", true},
        {R"([{"trigger":{"url-filter":"("},"action":{"type":"block"}}])", false},
        {R"([{"action":{"type":"block"}}])", false},
        {R"([{"trigger":{"url-filter":""},"action":{"type":"block"}}])", false},
        {R"([{"trigger":{"url-filter":".*"},"action":{"type":"explode"}}])", false},
        {R"([{"trigger":{"url-filter":".*","resource-type":["video"]},"action":{"type":"block"}}])",
         false},
        {R"([{"trigger":{"url-filter":".*","if-domain":["a"],"unless-domain":["b"]},"action":{"type":"block"}}])",
         false},
        {R"([{"trigger":{"url-filter":".*"},"action":{"type":"css-display-none"}}])", false},
        {R"({"trigger":{}})", false},
        {R"(not json)", false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.json);
        // A null result is how compile reports a list it does not accept.
        EXPECT_EQ(ContentRules::compile(QString::fromUtf8(c.json)) != nullptr, c.compiles);
    }
}

TEST(ContentRules, BlockingFollowsFilterTypeAndDomain)
{
    // The raw string hands both backslashes to the JSON parser, which turns them into one, so the
    // filter asks for a literal dot before png.
    const auto rules = ContentRules::compile(QStringLiteral(R"([
        {"trigger":{"url-filter":"\\.png$","resource-type":["image"]},"action":{"type":"block"}},
        {"trigger":{"url-filter":"/track/","if-domain":["*example.org"]},"action":{"type":"block"}},
        {"trigger":{"url-filter":"AdServer","unless-domain":["ads.net"]},"action":{"type":"block"}},
        {"trigger":{"url-filter":".*"},"action":{"type":"css-display-none","selector":".ad"}}
    ])"));
    // Stops the test on null, as rules is dereferenced below.
    ASSERT_TRUE(rules);
    const QUrl page(QStringLiteral("http://www.example.org/a.html"));
    const struct
    {
        const char *what;
        QString url;
        ResourceType type;
        QUrl page;
        bool blocked;
    } cases[] = {
        {"image of the type", "http://x/a.png", ResourceType::Image, page, true},
        {"same address, another type", "http://x/a.png", ResourceType::Script, page, false},
        {"subdomain of a starred domain", "http://x/track/1", ResourceType::Raw, page, true},
        {"the starred domain itself", "http://x/track/1", ResourceType::Raw,
         QUrl("http://example.org/"), true},
        {"another domain", "http://x/track/1", ResourceType::Raw, QUrl("http://other.org/"), false},
        {"filters ignore case", "http://x/adserver/1", ResourceType::Raw, page, true},
        {"unless-domain spares its page", "http://x/adserver/1", ResourceType::Raw,
         QUrl("http://ads.net/"), false},
        {"hiding rules block nothing", "http://x/page", ResourceType::Document, page, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(rules->blocks(QUrl(c.url), c.type, c.page), c.blocked);
    }
    // The hiding rule takes effect through this script instead, which has to carry its selector.
    EXPECT_TRUE(rules->hidingScript().contains(QStringLiteral(".ad")));
}
