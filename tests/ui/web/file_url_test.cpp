// Local files in the web screen: only files inside the bundled resources load, through
// links and "..", and a bundled page reads no file outside them.

#include "web_screen_fixture.h"

#include "platform/foundation/files.h"
#include "platform/foundation/paths.h"
#include "platform/kit/controls/controls.h"
#include "platform/kit/alerts/hud.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>

using namespace webscreen;

namespace {

// Builds a small tree in a temporary directory, with a page and an image inside the bundled
// resources and a page and an image beside the bundle, then checks which of them the web screen
// will load. SetUp names the bundle through an environment variable before the base fixture
// starts, and TearDown clears it once the base has stopped. One test asks the address check
// directly, one pushes screens with refused addresses, and one lets the bundled page itself try to
// reach out.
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
        write(outside + QStringLiteral("/secret.html"),
              "<html><head><title>secret</title></head><body>secret</body></html>");
        // Four pixels wide, so a naturalWidth of 4 in the page means the image loaded and 0 means
        // it did not.
        QImage dot(4, 4, QImage::Format_RGB32);
        dot.fill(Qt::red);
        dot.save(outside + QStringLiteral("/secret.png"));
        dot.save(resources + QStringLiteral("/inside.png"));
        const QString secret =
            QUrl::fromLocalFile(outside + QStringLiteral("/secret.html")).toString();
        const QString image =
            QUrl::fromLocalFile(outside + QStringLiteral("/secret.png")).toString();
        // The two-argument arg fills %1 and %2 in one pass, so a percent sign in an address is not
        // taken for a place marker. xhr ends as the file's text if the read worked and as
        // 'blocked' if open or send threw.
        write(resources + QStringLiteral("/page.html"),
              QStringLiteral("<html><head><title>bundled</title></head><body>"
                             "<img id='inside' src='inside.png'><img id='outside' src='%2'>"
                             "<script>var xhr = 'unread';"
                             "try { var x = new XMLHttpRequest(); x.open('GET', '%1', false); "
                             "x.send(); xhr = x.responseText; }"
                             "catch (e) { xhr = 'blocked'; }</script></body></html>")
                  .arg(secret, image)
                  .toUtf8());
        // The link's own path lies inside the resources while its target does not, so a check on
        // the path's text alone would let it through.
        QFile::link(outside + QStringLiteral("/secret.html"),
                    resources + QStringLiteral("/link.html"));
        // Set before the path reset and the base SetUp, so that what they start already finds this
        // bundle.
        qputenv("QUORVEL_BUNDLE_DIR", bundle.toUtf8());
        fnd::paths::reset();
        WebScreenTest::SetUp();
    }
    // The reverse of SetUp: the base goes first, and the variable is cleared before the reset, so
    // later tests do not look for a bundle in a directory that is removed with this fixture.
    void TearDown() override
    {
        WebScreenTest::TearDown();
        qunsetenv("QUORVEL_BUNDLE_DIR");
        fnd::paths::reset();
    }
    static void write(const QString &path, const QByteArray &bytes)
    {
        ASSERT_TRUE(fnd::files::writeAtomically(path, bytes));
    }
    // Whether any load of the screen ended well on a file named name.
    bool loaded(const QString &name) const
    {
        // fileName holds neither directory nor query, so page.html?again counts as page.html. The
        // list starts afresh with each make().
        return std::any_of(ends.begin(), ends.end(), [&](const LoadEnd &e) {
            return e.ok && e.url.isLocalFile() && e.url.fileName() == name;
        });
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
    // The way out by .. climbs from dir_res through the bundle to the temporary directory and ends
    // at a file that exists, so its refusal is not for a missing file. The resources path plus x
    // gives dir_resx, which begins with the same letters but is another directory. The last row
    // shows that a server's address is not held to the file rule.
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
        EXPECT_EQ(
            WebViewController_Base::isAllowedFileUrl(WebViewController_Base::urlFromText(c.url)),
            c.allowed)
            << c.url.toStdString();
}

TEST_F(FileUrlTest, AFileOutsideIsRefusedWithAMessage)
{
    struct Case
    {
        const char *name;
        QString url;
    };
    const std::vector<Case> cases = {
        {"a path outside", outside + QStringLiteral("/secret.html")},
        {"a way out by ..", resources + QStringLiteral("/../../outside/secret.html")},
        {"a link leading out", resources + QStringLiteral("/link.html")},
        {"a file address",
         QUrl::fromLocalFile(outside + QStringLiteral("/secret.html")).toString()},
    };
    for (const Case &c : cases) {
        // make() rather than open(), which would wait for a load to end; the notice is looked for
        // as soon as the screen is pushed.
        WebViewController_WK *screen = make(fnd::Dict{{QStringLiteral("url"), c.url}});
        ASSERT_TRUE(screen) << c.name;
        push(screen);
        const auto huds = screen->view()->findChildren<QWidget *>();
        const bool told = std::any_of(huds.begin(), huds.end(), [](QWidget *w) {
            const auto *hud = dynamic_cast<const kit::Hud *>(w);
            return hud && hud->labelText() == QStringLiteral("无法打开该地址");
        });
        EXPECT_TRUE(told) << c.name;
        EXPECT_FALSE(screen->loadingView()->isAnimating()) << c.name;
        EXPECT_TRUE(screen->myWebView()->url().isEmpty() ||
                    !screen->myWebView()->url().isLocalFile())
            << c.name;
        pop();
    }
}

TEST_F(FileUrlTest, ABundledPageUsesItsOwnFilesAndReadsNothingOutside)
{
    WebViewController_WK *screen =
        open(fnd::Dict{{QStringLiteral("url"), resources + QStringLiteral("/page.html")}});
    ASSERT_TRUE(screen);
    ASSERT_TRUE(ends.back().ok);
    EXPECT_EQ(ends.back().url.toLocalFile(), resources + QStringLiteral("/page.html"));

    // The page's own image loads; the file outside does not, neither as an image nor read
    // by a script.
    auto width = [&](const char *id) {
        return eval(screen, QStringLiteral("document.getElementById('%1').naturalWidth")
                                .arg(QLatin1String(id)))
            .toInt();
    };
    ASSERT_TRUE(waitUntil([&] { return width("inside") == 4; }, 30000));
    EXPECT_EQ(width("outside"), 0);
    EXPECT_EQ(eval(screen, QStringLiteral("xhr")).toString(), QStringLiteral("blocked"));

    // Nor does a link from the bundled page lead out. The page loaded after it shows the
    // refusal was made first.
    const QString secret = QUrl::fromLocalFile(outside + QStringLiteral("/secret.html")).toString();
    // The trailing 1 is the script's result, so eval gets a plain number back rather than the
    // address.
    eval(screen, QStringLiteral("location.href = '%1'; 1").arg(secret));
    // The query tells this load from the first one of the same file.
    eval(screen, QStringLiteral("location.href = 'page.html?again'; 1"));
    ASSERT_TRUE(waitUntil(
        [&] {
            return screen->myWebView()->url().query() == QStringLiteral("again") &&
                   !screen->myWebView()->isLoading();
        },
        30000));
    EXPECT_FALSE(loaded(QStringLiteral("secret.html")));
}
