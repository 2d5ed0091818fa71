// Local files in the web screen: only files inside the bundled resources load, through
// links and "..", and a bundled page reads no file outside them.

#include "web_screen_fixture.h"

#include "platform/foundation/files.h"
#include "platform/foundation/paths.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>

using namespace webscreen;

namespace {

class FileUrlTest : public WebScreenTest
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(temp.isValid());
        bundle = temp.path() + QStringLiteral("/bundle");
        outside = temp.path() + QStringLiteral("/outside");
        resources = bundle + QStringLiteral("/dir_res");
        QDir().mkpath(resources);
        QDir().mkpath(outside);
        write(outside + QStringLiteral("/secret.html"), "<html><head><title>secret</title></head><body>secret</body></html>");
        QImage dot(4, 4, QImage::Format_RGB32);
        dot.fill(Qt::red);
        dot.save(outside + QStringLiteral("/secret.png"));
        dot.save(resources + QStringLiteral("/inside.png"));
        const QString secret = QUrl::fromLocalFile(outside + QStringLiteral("/secret.html")).toString();
        const QString image = QUrl::fromLocalFile(outside + QStringLiteral("/secret.png")).toString();
        write(resources + QStringLiteral("/page.html"),
              QStringLiteral("<html><head><title>bundled</title></head><body>"
                             "<img id='inside' src='inside.png'><img id='outside' src='%2'>"
                             "<script>var xhr = 'unread';"
                             "try { var x = new XMLHttpRequest(); x.open('GET', '%1', false); x.send(); xhr = x.responseText; }"
                             "catch (e) { xhr = 'blocked'; }</script></body></html>")
                  .arg(secret, image)
                  .toUtf8());
        QFile::link(outside + QStringLiteral("/secret.html"), resources + QStringLiteral("/link.html"));
        qputenv("QUORVEL_BUNDLE_DIR", bundle.toUtf8());
        fnd::paths::reset();
        WebScreenTest::SetUp();
    }
    void TearDown() override
    {
        WebScreenTest::TearDown();
        qunsetenv("QUORVEL_BUNDLE_DIR");
        fnd::paths::reset();
    }
    static void write(const QString &path, const QByteArray &bytes) { ASSERT_TRUE(fnd::files::writeAtomically(path, bytes)); }
    // Whether any load of the screen ended well on a file named name.
    bool loaded(const QString &name) const
    {
        return std::any_of(ends.begin(), ends.end(),
                           [&](const LoadEnd &e) { return e.ok && e.url.isLocalFile() && e.url.fileName() == name; });
    }

    QTemporaryDir temp;
    QString bundle, outside, resources;
};

} // namespace

TEST_F(FileUrlTest, OnlyFilesInsideTheBundledResourcesAreAllowed)
{
    struct Case
    {
        QString url;
        bool allowed;
    };
    const std::vector<Case> cases = {
        {resources + QStringLiteral("/page.html"), true},
        {QUrl::fromLocalFile(resources + QStringLiteral("/page.html")).toString(), true},
        {outside + QStringLiteral("/secret.html"), false},
        {resources + QStringLiteral("/../../outside/secret.html"), false},
        {resources + QStringLiteral("/link.html"), false},
        {resources + QStringLiteral("/missing.html"), false},
        {QStringLiteral("file:///etc/hostname"), false},
        {QStringLiteral("/etc/hostname"), false},
        {resources + QStringLiteral("x/page.html"), false},
        {server.url(QStringLiteral("/next.html")), true},
    };
    for (const Case &c : cases)
        EXPECT_EQ(WebViewController_Base::isAllowedFileUrl(WebViewController_Base::urlFromText(c.url)), c.allowed)
            << c.url.toStdString();
}

TEST_F(FileUrlTest, AFileOutsideIsRefusedAndABundledPageReadsNothingOutside)
{
    // Remote data names a file outside: nothing loads. The bundled page loaded next shows
    // the refusal was made before it.
    WebViewController_WK *screen = make(fnd::Dict{{QStringLiteral("url"), outside + QStringLiteral("/secret.html")}});
    ASSERT_TRUE(screen);
    push(screen);
    screen->loadUrl(resources + QStringLiteral("/../../outside/secret.html"));
    screen->loadUrl(resources + QStringLiteral("/link.html"));
    screen->loadUrl(resources + QStringLiteral("/page.html"));
    ASSERT_TRUE(waitForPath(screen, resources + QStringLiteral("/page.html")));
    EXPECT_TRUE(loaded(QStringLiteral("page.html")));
    EXPECT_FALSE(loaded(QStringLiteral("secret.html")));
    EXPECT_FALSE(loaded(QStringLiteral("link.html")));

    // The page's own image loads; the file outside does not, neither as an image nor read
    // by a script.
    auto width = [&](const char *id) {
        return eval(screen, QStringLiteral("document.getElementById('%1').naturalWidth").arg(QLatin1String(id))).toInt();
    };
    ASSERT_TRUE(waitUntil([&] { return width("inside") == 4; }, 30000));
    EXPECT_EQ(width("outside"), 0);
    EXPECT_EQ(eval(screen, QStringLiteral("xhr")).toString(), QStringLiteral("blocked"));

    // Nor does a link from the bundled page lead out.
    const QString secret = QUrl::fromLocalFile(outside + QStringLiteral("/secret.html")).toString();
    eval(screen, QStringLiteral("location.href = '%1'; 1").arg(secret));
    QUrl again = QUrl::fromLocalFile(resources + QStringLiteral("/page.html"));
    again.setQuery(QStringLiteral("again"));
    screen->loadUrl(again);
    ASSERT_TRUE(waitUntil([&] { return screen->myWebView()->url().query() == QStringLiteral("again") &&
                                       !screen->myWebView()->isLoading(); },
                          30000));
    EXPECT_FALSE(loaded(QStringLiteral("secret.html")));
}
