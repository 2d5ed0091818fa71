#pragma once
// The download of a font the font list offers by name. The desktop has no catalogue of
// downloadable system fonts: an entry may carry the address of its font file ("url", an
// http or https address, from the configured font lists). The file is fetched into the
// font manager's download folder (never the import folder: a download is no imported
// font), named after the font, written whole (a failed download leaves no part of it),
// registered for the process, and handed back to the font manager; an entry without an
// address fails at once. A file already there from an earlier download is registered
// without a fetch.
//
// Threads: start() runs on a worker of the global queue; progress, failure and the end
// are handled on the main queue, where the delegate lives. A downloader that has gone away
// ignores late reports.

#include "platform/foundation/value.h"
#include "reader/typesetting/FontDownloading.h"

#include <QPointer>

#include <atomic>
#include <memory>

class LCFontManager;

namespace readerui {

class LCFontDownloader;

class LCFontDownloaderDelegate
{
public:
    virtual ~LCFontDownloaderDelegate() = default;
    virtual void LCFontDownloaderDelegateMatchingProgress(double percent) = 0;
    virtual void LCFontDownloaderDelegateMatchingError(LCFontDownloader *downloader) = 0;
};

class LCFontDownloader final : public FontDownloading,
                               public std::enable_shared_from_this<LCFontDownloader>
{
public:
    // The matching states the downloader reports, as the platform's font matching numbers them.
    enum MatchingState { DidFinish = 1, Downloading = 5, DidFailWithError = 8 };

    explicit LCFontDownloader(LCFontManager &fonts);

    void setFontInfo(const fnd::Dict &fontInfo) override;
    const fnd::Dict &fontInfo() const { return m_fontInfo; }
    void start() override;
    bool error() const override { return m_error; }
    double progress() const { return m_progress; }
    LCFontDownloaderDelegate *delegate() const { return m_delegate; }
    void setDelegate(LCFontDownloaderDelegate *delegate) { m_delegate = delegate; }

    // One report, on the main queue: the state and, while downloading, the percentage.
    void onMatchingState(int state, double percent);

    // The download folder's file name of a font entry downloaded from an address.
    static QString fileNameFor(const fnd::Dict &fontInfo, const QString &url);

private:
    void report(int state, double percent = 0);

    LCFontManager &m_fonts;
    fnd::Dict m_fontInfo;
    // The address and the file, fixed before the worker starts.
    QString m_url;
    QString m_fileName;
    LCFontDownloaderDelegate *m_delegate = nullptr;
    std::atomic<bool> m_error{false};
    double m_progress = 0;
};

// The downloader factory the font manager uses.
FontDownloaderFactory fontDownloaderFactory(LCFontManager &fonts);

} // namespace readerui
