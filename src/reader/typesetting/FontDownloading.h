#pragma once
// A download of a system font on demand. The font list of the reader settings provides the
// real one; the font model only starts it and learns of its end through
// LCFontManager::onRegisterFontFinish() on the main thread.

#include "platform/foundation/value.h"

#include <functional>
#include <memory>

class FontDownloading
{
public:
    virtual ~FontDownloading() = default;
    virtual void setFontInfo(const fnd::Dict &fontInfo) = 0;
    // Called on a worker thread of the global queue.
    virtual void start() = 0;
    // Whether the download has failed (a new request for the font then starts over).
    virtual bool error() const { return false; }
};

using FontDownloaderFactory = std::function<std::shared_ptr<FontDownloading>()>;
