#pragma once
// The application delegate: brings the shared services up in a fixed order, builds the one
// window with its navigation stack rooted at the bookshelf, saves when the window is
// deactivated and when the app quits, opens books in their readers, and hands files that
// arrive from outside to the received files (received_files.h) and links to their handler.
//
// Readers are made by class name through the registry, so a reader that is not built into
// this program yet is simply absent: the book's detail opens instead with a message.
// A reader is known on the stack by its class ("ReadVCBase1" or a subclass) and answers its
// book and kind through the properties "dicFatBook" and "sourceType"; "tryOpenRecord" is
// called by name.
//
// Main thread only.

#include "platform/foundation/value.h"
#include "platform/kit/application/application.h"
#include "platform/kit/navigation/view_controller.h"
#include "ui/bases/AppHost.h"

#include <memory>
#include <QPointer>
#include <QStringList>

namespace av {
class MprisService;
}
namespace kit {
class NavigationController;
class Window;
} // namespace kit

class ReceivedFiles;

class AppDelegate : public kit::ApplicationDelegate, public ui::AppHost
{
public:
    AppDelegate();
    ~AppDelegate() override;

    // The delegate stored when launching began; nullptr before.
    static AppDelegate *sharedInstance();

    // ---- Life cycle
    void didFinishLaunching() override;
    void didBecomeActive() override;
    void didEnterBackground() override;
    void willEnterForeground() override;
    void willTerminate() override;
    void remoteControlReceived(kit::RemoteCommand command) override;
    // The desktop's now-playing entry, started on first use.
    av::MprisService *nowPlaying();

    kit::Window *window() const { return m_window.get(); }

    // ---- Opening a book
    void openReader(fnd::Dict fatBook, const QString &sourceName,
                    const fnd::Value &record) override;

    // ---- The audio reader that owns the player. The delegate keeps it alive while it is
    // active, on the stack or not, so playback goes on when the reader is left; dropped, it
    // is released once no stack holds it.
    kit::ViewController *activeAudioVC() const { return m_activeAudioVC; }
    kit::ViewController *activeAudioReader() const override { return m_activeAudioVC; }
    void setActiveAudioVC(kit::ViewController *vc);
    // The output in use went away: a playing audio book pauses.
    void audioOutputGone();
    fnd::Value activeAudioBook() const override;
    void clearActiveAudioReader() override { setActiveAudioVC(nullptr); }
    void showAudioMiniBar(bool show) override;
    // The backups of the shelf, the book sources and the reading history to the cloud drive.
    void startAutoBackups() override;

    // ---- Files and links
    // Files and addresses from the command line or a second start: the files are handed to
    // the received files (received 0.3 s later); other arguments are links.
    void openArguments(const QStringList &arguments);
    // Files chosen in the open panel (or handed in by any other screen): received at once.
    void applicationOpenFiles(const QStringList &paths) override;
    // A file address is received as a file from outside; anything else opens as a link.
    void applicationOpenUrl(const QUrl &url) override;
    // Serves "locallinkSearchBook://"; true when it served the link.
    bool openLocalLink(const QString &link);

    // The folder first-use copies go from, and whether a copy ran (tests).
    static QString importFolderPath();
    bool copiedImportFolder() const { return m_copiedImportFolder; }

private:
    void copyImportFolder();
    void registerReadingFont();
    void buildWindow();
    // Quit, search, open a file and full screen on the window's keys.
    void bindDesktopKeys();
    kit::NavigationController *currentNavigation() const;
    // No usable source: the source switch screen (the detail when the book knows no source).
    void openFallback(fnd::Dict fatBook);
    // No reader for the kind: a HUD saying so and the detail.
    void showUnreadable(const fnd::Dict &fatBook, const QString &kind);
    // The book's detail: the one already on the stack, else a new one pushed.
    void showDetail(const fnd::Dict &fatBook);
    kit::ViewController *makeReader(const QString &kind);
    // A path pasted into the source import takes the road of every received file.
    void receiveFiles(const QStringList &paths) override;

    // Now-playing and the desktop's media keys, and the output watch, from the first
    // audio book on.
    void startAudioServices();

    std::unique_ptr<kit::Window> m_window;
    QPointer<kit::ViewController> m_activeAudioVC;
    std::unique_ptr<QObject> m_audioOwner;
    bool m_copiedImportFolder = false;
    // Every file handed to the app, from its arrival to its answer.
    std::unique_ptr<ReceivedFiles> m_received;
};
