/*
 * Fetches one font file over the network and registers it under the name the font list uses.
 * setFontInfo fixes the address and file name and has to run before start, which reads them on a
 * worker. Outcomes travel through report to the main queue, where onMatchingState updates progress
 * and error state and calls the delegate. The object must be owned by a shared_ptr, since start
 * and the finish step call shared_from_this.
 */
#include "readerui/lists/LCFontDownloader.h"

#include "platform/foundation/dispatch.h"
#include "platform/foundation/files.h"
#include "platform/net/http_client.h"
#include "reader/typesetting/LCFontManager.h"
#include "readerui/lists/ShareFiles.h"

#include <QFile>
#include <QFileInfo>
#include <QUrl>

namespace readerui {

namespace {

bool isFontSuffix(const QString &suffix)
{
    return suffix == u"ttf" || suffix == u"otf" || suffix == u"ttc";
}

} // namespace

LCFontDownloader::LCFontDownloader(LCFontManager &fonts) : m_fonts(fonts) {}

QString LCFontDownloader::fileNameFor(const fnd::Dict &fontInfo, const QString &url)
{
    // Only the path of the address counts, so a query cannot disturb the suffix: a path ending in
    // "Song.OTF" gives "otf", while one ending in "get.php" falls back to "ttf".
    QString suffix = QFileInfo(QUrl(url).path()).suffix().toLower();
    if (!isFontSuffix(suffix)) suffix = QStringLiteral("ttf");
    return shareFileName(fontInfo.value(QStringLiteral("name")).toString(), suffix);
}

void LCFontDownloader::setFontInfo(const fnd::Dict &fontInfo)
{
    m_fontInfo = fontInfo;
    const QUrl url(fontInfo.value(QStringLiteral("url")).toString());
    // An entry without a name or an http(s) address leaves both strings empty, and start reads the
    // empty file name as a failure.
    const bool fetchable = url.isValid() && (url.scheme() == u"http" || url.scheme() == u"https") &&
                           !fontInfo.value(QStringLiteral("name")).toString().isEmpty();
    m_url = fetchable ? url.toString() : QString();
    m_fileName = fetchable ? fileNameFor(fontInfo, m_url) : QString();
}

void LCFontDownloader::start()
{
    // Worker thread: only the fixed address and file are read here.
    if (m_fileName.isEmpty()) {
        report(DidFailWithError);
        return;
    }
    const QString target = m_fonts.downloadFontDirPath() + u'/' + m_fileName;
    // DidFinish still leads to registration, so a file from an earlier run goes through the same
    // steps as a fresh one.
    if (QFileInfo(target).isFile()) {
        report(DidFinish);
        return;
    }
    net::Request request;
    request.url = m_url;
    request.partition = QString(); // the app's own request: no source's cookies
    request.maxBodyBytes = LCFontManager::kMaxFontBytes;
    // The handlers hold only a weak pointer, so a running transfer does not keep the downloader
    // alive.
    std::weak_ptr<LCFontDownloader> weak = shared_from_this();
    request.onProgress = [weak, last = std::make_shared<int>(-1)](qint64 received, qint64 total) {
        // Without a known total there is no percentage, and the division below would be by zero.
        if (total <= 0) return;
        // 512 of 2048 bytes gives 25. The last value starts at -1, so 0 percent is reported too.
        const int percent = int(received * 100 / total);
        // One report per whole percent: the row shows no finer steps.
        if (percent == *last) return;
        *last = percent;
        if (auto self = weak.lock()) self->report(Downloading, percent);
    };
    net::HttpClient::shared().send(request, [weak, target](const net::Response &response) {
        auto self = weak.lock();
        if (!self) return;
        // A success status with an empty body counts as a failure.
        const bool fetched =
            response.ok() && response.hasSuccessStatus() && !response.body.isEmpty();
        // Written whole and renamed into place: a failure leaves no part of a font behind.
        if (!fetched || !fnd::files::writeAtomically(target, response.body)) {
            self->report(DidFailWithError);
            return;
        }
        self->report(DidFinish);
    });
}

void LCFontDownloader::report(int state, double percent)
{
    std::weak_ptr<LCFontDownloader> weak = weak_from_this();
    fnd::dispatch::main([weak, state, percent] {
        if (auto self = weak.lock()) self->onMatchingState(state, percent);
    });
}

void LCFontDownloader::onMatchingState(int state, double percent)
{
    switch (state) {
    case DidFinish: {
        // Keep this downloader alive through the font manager's forgetting it.
        std::shared_ptr<LCFontDownloader> self = shared_from_this();
        constexpr auto folder = LCFontManager::Folder::Downloaded;
        if (const auto failure = m_fonts.registerFontFile(m_fileName, folder)) {
            // Not a font after all: nothing of it stays, so a new tap fetches again.
            QFile::remove(m_fonts.downloadFontDirPath() + u'/' + m_fileName);
            // Already on the main queue, so the failure is handled directly; returning then skips
            // the alias and the finish call.
            onMatchingState(DidFailWithError, 0);
            return;
        }
        // The family name can be asked for only once the file is registered, and the alias is set
        // before the manager hears that the font is finished.
        m_fonts.setFontAlias(m_fontInfo.value(QStringLiteral("name")).toString(),
                             m_fonts.registeredFamily(m_fileName, folder));
        m_fonts.onRegisterFontFinish(m_fontInfo);
        m_delegate = nullptr;
        break;
    }
    case Downloading:
        m_progress = percent;
        if (m_delegate) m_delegate->LCFontDownloaderDelegateMatchingProgress(percent);
        break;
    case DidFailWithError:
        // The flag is never cleared here, so the delegate hears of a failure once at most.
        if (m_error.exchange(true)) return;
        if (m_delegate) m_delegate->LCFontDownloaderDelegateMatchingError(this);
        break;
    default:
        break;
    }
}

FontDownloaderFactory fontDownloaderFactory(LCFontManager &fonts)
{
    return [&fonts]() -> std::shared_ptr<FontDownloading> {
        return std::make_shared<LCFontDownloader>(fonts);
    };
}

} // namespace readerui
