// A members' site answers its chapters only to a logged-in reader. The reader's "…" menu opens
// the site's login page ("站点登录"); logged in there, the chapter reads, and the session
// cookie the page received is the book's source's. A source without a login page says so.

#include "road_fixture.h"

#include "support/event_loop.h"

#include <QFile>

using namespace road;

namespace {

// The reader's top bar ends with "…"; its menu hangs under it, 44 points a row, with the
// text reader's three own items first, then "原网页" and "站点登录".
const QPoint kReaderMore(kPhone.width() - 49 + 22, kNavBarY);
QPoint moreMenuRow(int row)
{
    return QPoint(kPhone.width() - 90, 44 + 4 + 44 * row + 22);
}
constexpr int kLoginRow = 4;
// The login page's one button, a wide green bar under its heading.
const QPoint kLoginButton(kPhone.width() / 2, 44 + 200);
// A chapter that failed says why over its page, with "重试" the first of its orange buttons.
const QPoint kChapterRetry(kPhone.width() / 2, 362);
bool offersRetry(const QImage &image)
{
    const QColor c = image.pixelColor(kChapterRetry);
    return c.red() > 220 && c.green() > 120 && c.green() < 180 && c.blue() < 80;
}

const QString kSource = u"夜航会员站"_qs;
const QString kChapter = QStringLiteral("/book/3001/1.html");

// The partition of the cookie of that name in the app's jar, as its file keeps it: a line
// "&PARTITION COOKIE" (the partition's name base64url-encoded); null when there is none.
QString cookiePartition(const QString &home, const QByteArray &name)
{
    QFile file(home + QStringLiteral("/Library/Cookies/cookies.txt"));
    if (!file.open(QIODevice::ReadOnly)) return {};
    for (const QByteArray &line : file.readAll().split('\n')) {
        const qsizetype space = line.indexOf(' ');
        const bool owned = line.startsWith('&') && space > 0;
        const QByteArray cookie = owned ? line.mid(space + 1) : line;
        if (!cookie.startsWith(name + '=')) continue;
        if (!owned) return QStringLiteral("");
        return QString::fromUtf8(
            QByteArray::fromBase64(line.mid(1, space - 1),
                                   QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
    }
    return {};
}

class SiteLoginJourney : public RoadTest
{
protected:
    // From the page: the bars (Escape shows them, over a failed chapter's buttons too), "…",
    // and the menu's row.
    void chooseFromMoreMenu(int row, const char *step)
    {
        ASSERT_NO_FATAL_FAILURE(keyAndSettle(QStringLiteral("Escape"), "reader bars"));
        ASSERT_NO_FATAL_FAILURE(clickAndSettle(kReaderMore, "more menu"));
        shot(QStringLiteral("more_menu"));
        ASSERT_TRUE(display.click(window.frame.topLeft() + moreMenuRow(row))) << step;
    }
};

} // namespace

TEST_F(SiteLoginJourney, LoggingInFromTheReadersMenuOpensTheMembersChapter)
{
    xtest::FixtureServerProcess &site = serve(QStringLiteral("member_novel"));
    ASSERT_NO_FATAL_FAILURE(startApp());
    ASSERT_NO_FATAL_FAILURE(openFirstResult(site, u"夜航船"_qs));
    ASSERT_NO_FATAL_FAILURE(clickAndSettle(kDetailReadButton, "read"));
    ASSERT_NO_FATAL_FAILURE(waitForFetch(site, kChapter, 1, 403));
    ASSERT_TRUE(testsupport::waitUntil([&] { return showsTapZones(grab()); }, kStepMs));
    screen = settle();
    ASSERT_NO_FATAL_FAILURE(keyAndSettle(QStringLiteral("Escape"), "guide left"));
    shot(QStringLiteral("chapter_refused"));
    ASSERT_TRUE(offersRetry(screen)) << "the refused chapter offers no retry";
    const QImage refused = screen.copy(kReaderText);

    ASSERT_NO_FATAL_FAILURE(chooseFromMoreMenu(kLoginRow, "站点登录"));
    ASSERT_NO_FATAL_FAILURE(waitForFetch(site, QStringLiteral("/login.html")));
    ASSERT_NO_FATAL_FAILURE(settleAfterChange("login page"));
    shot(QStringLiteral("login_page"));
    ASSERT_NO_FATAL_FAILURE(clickAndSettle(kLoginButton, "logged in"));
    ASSERT_NO_FATAL_FAILURE(waitForFetch(site, QStringLiteral("/login")));
    screen = settle();
    shot(QStringLiteral("logged_in"));

    // Back in the reader, the chapter's retry reads it with the session.
    ASSERT_NO_FATAL_FAILURE(clickAndSettle(kBackButton, "back to the reader"));
    shot(QStringLiteral("back_in_the_reader"));
    ASSERT_NO_FATAL_FAILURE(clickAndSettle(kChapterRetry, "retry"));
    ASSERT_NO_FATAL_FAILURE(waitForFetch(site, kChapter, 1, 200));
    screen = settle();
    shot(QStringLiteral("chapter_read"));
    EXPECT_GT(differingPixels(screen.copy(kReaderText), refused), kRestingNoise)
        << "the chapter still shows its refusal";
    EXPECT_FALSE(offersRetry(screen)) << "the retry is still offered";

    // The session the login page received is in the members' source's partition.
    ASSERT_NO_FATAL_FAILURE(quitApp());
    EXPECT_EQ(cookiePartition(home.path(), "member_session"), kSource);
}

TEST_F(SiteLoginJourney, ASourceWithoutALoginPageSaysSo)
{
    ASSERT_NO_FATAL_FAILURE(startApp());
    ASSERT_NO_FATAL_FAILURE(openDemoNovel());
    // The page between the bars, left of the round buttons they bring.
    const QRect pageMiddle(0, 50, 330, 650);
    const QImage page = screen.copy(pageMiddle);
    ASSERT_NO_FATAL_FAILURE(chooseFromMoreMenu(kLoginRow, "站点登录"));
    // The HUD over the page, told from the page under it; the menu has gone at the choice.
    const QImage menu = screen;
    HudBezel bezel;
    QImage told;
    ASSERT_TRUE(testsupport::waitUntil(
        [&] {
            told = grab();
            bezel = hudBezel(told, menu);
            return bezel.shown();
        },
        kStepMs))
        << "站点登录 of a source without a login page said nothing";
    shot(QStringLiteral("no_login_page"));
    EXPECT_TRUE(bezelShowsLine(told, bezel, QStringLiteral("未配置登录url"), 16));
    ASSERT_TRUE(testsupport::waitUntil([&] { return !hudBezel(grab(), menu).shown(); }, kStepMs));
    screen = settle();
    EXPECT_LE(differingPixels(screen.copy(pageMiddle), page), kRestingNoise)
        << "the reader left its page";
    ASSERT_NO_FATAL_FAILURE(quitApp());
}
