#pragma once
// The application delegate: brings the shared services up in a fixed order, builds the one
// window with its navigation stack rooted at the bookshelf, saves when the window is
// deactivated and when the app quits, opens books in their readers, and dispatches files
// and links that arrive from outside.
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
#include <vector>
#include <QPointer>
#include <QStringList>

namespace av {
class MprisService;
}
namespace kit {
class NavigationController;
class Window;
} // namespace kit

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
    // Files and addresses from the command line or a second start: the files are received
    // 0.3 s later, as any opening (receiveFiles), or at once by a quit meanwhile; other
    // arguments are links. The inbox is emptied at each launch, before anything arrives, but
    // for what the last run left unanswered, which is offered again.
    void openArguments(const QStringList &arguments);
    // The arguments with every file path made whole against this process's folder (a file
    // address made a path); links stay as they are. A second start hands these over.
    static QStringList wholeArguments(const QStringList &arguments);
    // Files chosen in the open panel (or handed in by any other screen): received as files
    // from outside are (receiveFiles).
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
    // The one road of received files (from outside, the open panel, a path pasted into the
    // source import): each refused before anything of it is read when it is missing or
    // unreadable, no regular file, of a kind the app does not open, an empty text or too
    // large for its kind (received_files.h), all of them named in one alert; the others
    // copied into the inbox on a worker, and the copies opened by their extensions, in order.
    struct Reception;
    void receiveFiles(const QStringList &paths) override;
    // Opens a reception's copies (copying them here if no worker has); quitting imports
    // only book-source files and leaves the rest unanswered.
    void openReceived(const std::shared_ptr<Reception> &reception, bool quitting);
    void openReceivedFile(const QString &path);
    // Quitting: the files handed and not received yet are received, every book-source file
    // received is imported and every import under way completed; everything else handed that
    // the user has not answered or been told of is kept for the next start.
    void finishReceiving();
    // What the last run kept, 0.3 s later: its inbox copies opened, the user's own files
    // received.
    void receiveKept(const QStringList &kept);
    void receiveTextFile(const QString &path);
    void receiveSourceFile(const QString &path);

    // Now-playing and the desktop's media keys, and the output watch, from the first
    // audio book on.
    void startAudioServices();

    std::unique_ptr<kit::Window> m_window;
    QPointer<kit::ViewController> m_activeAudioVC;
    std::unique_ptr<QObject> m_audioOwner;
    bool m_copiedImportFolder = false;
    std::vector<std::shared_ptr<Reception>> m_receptions;
    // Files handed over and not received yet (openArguments' delay).
    std::vector<std::shared_ptr<QStringList>> m_handed;
    // Files handed that the user has not answered or been told of yet (a text's question is
    // open): a quit keeps them for the next start.
    QStringList m_unanswered;
    bool m_quitting = false;
};
