// The desktop secret store over a private bus: a keyring keeps and gives back a share's
// password; with no keyring on the bus nothing is kept and nothing is found.

#include "platform/cloud/secret_store.h"
#include "support/event_loop.h"
#include "support/secret_service.h"

#include <gtest/gtest.h>

namespace {

using testsupport::waitUntil;

// Turns the callback lookup into a plain call by waiting up to 30 s for the answer. If none comes,
// the expectation fails and the result reads as no password.
std::optional<QString> lookup(const cloud::SecretStore &store, const QString &url,
                              const QString &user)
{
    // The outer optional is empty until the callback has run, the inner one is empty when it
    // reports no password. Waiting on the outer one keeps "not answered yet" apart from "nothing
    // found".
    std::optional<std::optional<QString>> result;
    store.lookup(url, user, [&](std::optional<QString> password) { result = password; });
    EXPECT_TRUE(waitUntil([&] { return result.has_value(); }, 30000));
    return result.value_or(std::nullopt);
}

bool store(const cloud::SecretStore &s, const QString &url, const QString &user,
           const QString &password)
{
    // Empty until the callback runs, so a refusal (false) ends the wait just as a success does.
    std::optional<bool> result;
    s.store(url, user, password, [&](bool stored) { result = stored; });
    EXPECT_TRUE(waitUntil([&] { return result.has_value(); }, 30000));
    return result.value_or(false);
}

TEST(SecretStore, KeyringKeepsThePassword)
{
    if (!testsupport::SecretService::keyringInstalled())
        GTEST_SKIP() << "no keyring daemon (scripts/install-deps.sh installs gnome-keyring)";
    testsupport::SecretService service;
    ASSERT_TRUE(service.startBus());
    ASSERT_TRUE(service.startKeyring());
    const cloud::SecretStore secrets(service.address());
    const QString url = QStringLiteral("https://dav.example.com/files/");
    EXPECT_EQ(lookup(secrets, url, "reader"), std::nullopt);
    ASSERT_TRUE(store(secrets, url, "reader", "first"));
    // A second store under the same URL and user must replace the first, and its non-ASCII text
    // must come back unchanged.
    ASSERT_TRUE(store(secrets, url, "reader", "密码-2"));
    EXPECT_EQ(lookup(secrets, url, "reader"), std::optional<QString>("密码-2"));
    // User and URL both belong to the key: changing either one alone must find nothing.
    EXPECT_EQ(lookup(secrets, url, "someone"), std::nullopt);
    EXPECT_EQ(lookup(secrets, "https://other.example.com/", "reader"), std::nullopt);
}

TEST(SecretStore, NoKeyringKeepsNothing)
{
    if (!testsupport::SecretService::keyringInstalled()) GTEST_SKIP() << "no D-Bus daemon";
    testsupport::SecretService service;
    ASSERT_TRUE(service.startBus());
    // The bus is up but startKeyring was not called, so a store must answer false instead of
    // leaving the wait to run out.
    const cloud::SecretStore secrets(service.address());
    EXPECT_FALSE(store(secrets, "https://dav.example.com/", "reader", "pw"));
    EXPECT_EQ(lookup(secrets, "https://dav.example.com/", "reader"), std::nullopt);
    // An address no bus listens on.
    const cloud::SecretStore nowhere(QStringLiteral("unix:path=/nonexistent/bus"));
    EXPECT_FALSE(store(nowhere, "https://dav.example.com/", "reader", "pw"));
}

} // namespace
