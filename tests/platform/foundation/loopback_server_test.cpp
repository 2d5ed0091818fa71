#include "support/loopback_server.h"

#include <gtest/gtest.h>

using testsupport::LoopbackServer;

TEST(LoopbackServer, ServesFixtureFilesAndHandlersOnLoopback)
{
    LoopbackServer server("smoke");
    server.server().Get("/echo", [](const httplib::Request &req, httplib::Response &res) {
        res.set_content(req.get_param_value("q"), "text/plain");
    });
    ASSERT_TRUE(server.start());
    EXPECT_TRUE(server.baseUrl().startsWith("http://127.0.0.1:"));

    httplib::Client client("127.0.0.1", server.port());
    auto file = client.Get("/hello.txt");
    ASSERT_TRUE(file);
    EXPECT_EQ(file->status, 200);
    EXPECT_EQ(file->body, "hello from the fixture site\n");
    auto echo = client.Get("/echo?q=abc");
    ASSERT_TRUE(echo);
    EXPECT_EQ(echo->body, "abc");
    EXPECT_EQ(client.Get("/missing")->status, 404);
    EXPECT_EQ(server.hits("/hello.txt"), 1);
    // The total counts the file, the echo and the 404, so requests that find nothing are counted
    // too.
    EXPECT_EQ(server.totalHits(), 3);
}
