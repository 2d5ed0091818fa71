#pragma once
// The comic reader over the real containers, chapter loader, image loader and disk cache, in
// the readers' fixture: catalogue and chapter queries are answered by the test; pictures come
// from loopback servers that the test makes (PNG and WebP it draws itself).

#include "reader/containers/container_fixture.h"

#include "media/comic/ComicImgTransformer.h"
#include "media/comic/ComicRPageContainer.h"
#include "media/comic/ComicRScrollContainer.h"
#include "media/comic/ComicReadVC.h"
#include "platform/image/image_cache.h"
#include "support/event_loop.h"
#include "support/loopback_server.h"

#include <QBuffer>
#include <QImageWriter>
#include <QPainter>

#include <condition_variable>
#include <mutex>
#include <set>

// A picture of a size with its number written large, encoded.
inline QByteArray comicPicture(const QSize &size, int number, const char *format = "png")
{
    QImage img(size, QImage::Format_RGB32);
    img.fill(QColor::fromHsv((number * 47) % 360, 120, 220));
    QPainter p(&img);
    p.setPen(Qt::black);
    QFont font = p.font();
    font.setPixelSize(std::max(10, size.width() / 4));
    p.setFont(font);
    p.drawText(img.rect(), Qt::AlignCenter, QString::number(number));
    p.end();
    QByteArray out;
    QBuffer buffer(&out);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter(&buffer, format).write(img);
    return out;
}

// A picture server: "/p/<n>.png" (and .webp) are pictures of the sizes a test sets; every
// request's Referer is noted. When a test asks, each reply sets the cookie "seen<n>=1".
class PictureSite
{
public:
    PictureSite()
    {
        server.server().Get(
            R"(/p/(\d+)\.(png|webp))", [this](const httplib::Request &req, httplib::Response &res) {
                const int n = std::stoi(req.matches[1]);
                const std::string ext = req.matches[2];
                const std::string referer = req.get_header_value("Referer");
                QSize size;
                {
                    std::unique_lock lock(mutex);
                    // A held picture answers once released (or the site closes).
                    released.wait(lock, [&] { return !held.count(n) || closing; });
                    referers.push_back(referer);
                    asked.emplace_back(n, referer);
                    if (needReferer.count(n) && referer != needReferer[n]) {
                        res.status = 403;
                        return;
                    }
                    size = sizes.count(n) ? sizes[n] : defaultSize;
                    if (setsCookies)
                        res.set_header("Set-Cookie", "seen" + std::to_string(n) + "=1; Path=/");
                }
                const QByteArray body = comicPicture(size, n, ext == "png" ? "png" : "webp");
                res.set_content(body.toStdString(), ext == "png" ? "image/png" : "image/webp");
            });
        server.start();
    }
    ~PictureSite()
    {
        {
            std::lock_guard lock(mutex);
            closing = true;
        }
        released.notify_all();
        server.stop();
    }
    void hold(int n)
    {
        std::lock_guard lock(mutex);
        held.insert(n);
    }
    void release(int n)
    {
        {
            std::lock_guard lock(mutex);
            held.erase(n);
        }
        released.notify_all();
    }
    QString url(int n, const char *ext = "png") const
    {
        return server.url(QStringLiteral("/p/%1.%2").arg(n).arg(QLatin1String(ext)));
    }
    std::vector<std::string> referersSeen()
    {
        std::lock_guard lock(mutex);
        return referers;
    }
    // The Referer of every request of picture n, in order.
    std::vector<std::string> referersOf(int n)
    {
        std::lock_guard lock(mutex);
        std::vector<std::string> out;
        for (const auto &[picture, referer] : asked)
            if (picture == n) out.push_back(referer);
        return out;
    }
    // The Cookie field of every request of picture n (PNG), in the order they arrived.
    std::vector<std::string> cookiesOf(int n)
    {
        std::vector<std::string> out;
        for (const auto &[path, cookie] : server.cookies())
            if (path == "/p/" + std::to_string(n) + ".png") out.push_back(cookie);
        return out;
    }
    void setSize(int n, const QSize &size)
    {
        std::lock_guard lock(mutex);
        sizes[n] = size;
    }

    testsupport::LoopbackServer server;
    std::mutex mutex;
    std::vector<std::string> referers;
    std::vector<std::pair<int, std::string>> asked;
    std::atomic<bool> setsCookies{false};
    std::map<int, std::string> needReferer;
    std::map<int, QSize> sizes;
    std::set<int> held;
    bool closing = false;
    std::condition_variable released;
    QSize defaultSize{300, 600};
};

class ComicTest : public ContainerTest
{
protected:
    void SetUp() override
    {
        ContainerTest::SetUp();
        image::ImageCache::shared().clearMemory();
        image::ImageCache::shared().clearDisk();
        for (const char *key : {"cr_showCpTitle", "cr_showPProgress"})
            services->settings->setObject(true, QString::fromLatin1(key));
        services->settings->setObject(false, QStringLiteral("cr_showFProgress"));
    }
    void TearDown() override
    {
        image::ImageManager::shared().cancelAll();
        image::Prefetcher::shared().cancelPrefetching();
        ContainerTest::TearDown();
    }

    ComicReadVC *openComic(int chapters, qint64 mode,
                           const fnd::Value &record = fnd::Dict{{"cpIndex", 0}, {"progress", 0}})
    {
        services->defaults->set(QStringLiteral("cr_pageType"), mode);
        ComicReadVC *reader = ComicReadVC::create();
        reader->setDicFatBook(book.isEmpty() ? (book = shelvedBook(QStringLiteral("漫画书")))
                                             : book);
        reader->setSourceType(QStringLiteral("comic"));
        push(reader);
        reader->tryOpenRecord(record, QString());
        catalog.reply(catalogue(chapters));
        settle();
        return reader;
    }
    // Answers the latest query of chapter cp with the content.
    void answer(qint64 cp, const QString &content)
    {
        chapters.reply(cp, content);
        settle();
    }
    // Waits until a picture has arrived.
    static bool waitForImage(kit::ImageView *view)
    {
        return testsupport::waitUntil([view] { return !view->image().isNull(); });
    }
    QString lines(std::initializer_list<int> numbers, PictureSite &site)
    {
        QStringList out;
        for (int n : numbers)
            out << site.url(n);
        return out.join(QLatin1Char('\n'));
    }

    fnd::Dict book;
};
