#pragma once
// What the screens of every layer ask of the application shell above them: opening a book
// in its reader, the audio reader that owns the player with its floating mini bar, the
// automatic backups and files to import. The app implements it and installs it with the screens'
// services (ui::UiServices::host); until one is installed nothing opens and the audio hooks do
// nothing. Main thread only.

#include "platform/foundation/value.h"

#include <QString>
#include <QStringList>

namespace kit {
class ViewController;
}

namespace ui {

class AppHost
{
public:
    virtual ~AppHost() = default;
    // Opens the book in the reader of its kind (the app picks it by the source's kind,
    // shelves the book as a trial book when it is absent and reuses a reader already on
    // the stack). An empty source name keeps the book's current source; a nil record opens
    // at the book's last reading position.
    virtual void openReader(fnd::Dict book, const QString &sourceName,
                            const fnd::Value &record) = 0;
    // The book of the audio reader that owns the player, or nil.
    virtual fnd::Value activeAudioBook() const = 0;
    // The audio reader that owns the player, or nullptr.
    virtual kit::ViewController *activeAudioReader() const { return nullptr; }
    // Drops the audio reader that owns the player (its book is leaving the shelf).
    virtual void clearActiveAudioReader() = 0;
    // Shows or hides the floating mini bar of the playing audio book.
    virtual void showAudioMiniBar(bool show) = 0;
    // Starts the automatic backups of the shelf, the book sources and the reading history.
    virtual void startAutoBackups() = 0;
    // Takes in local files as files handed to the app from outside: each checked and copied
    // into the inbox, then imported by its kind.
    virtual void receiveFiles(const QStringList &) {}
};

} // namespace ui
