#pragma once
// A file handed to the app from outside (the command line, a second start, the file manager,
// the open panel, a path pasted into the source import), from its arrival to its answer: handed
// files wait 0.3 s, so a start's own screens are up first; each is judged before anything of it
// is read (missing or unreadable, no regular file, of a kind the app does not take, an empty
// text or too large for its kind), those refused named together in one alert; the others are
// copied into the inbox (platform/foundation/inbox.h) on a worker, judged again as they are
// copied, and the copies opened by their kind's opener, in the order they came. Only a copy is
// ever consumed: the user's own file is only read.
//
// Nothing handed is dropped by a quit: the files still waiting are received at once, the kinds
// a quit imports (book-source files) are imported and every import under way completed, and
// everything else the user has not answered or been told of is kept for the next start, which
// offers it again 0.3 s after it launches as if just received.
//
// Main thread only (the copies are made on workers).

#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <utility>
#include <vector>

namespace kit {
class View;
}

class ReceivedFiles
{
public:
    // hudHost answers the view an import's HUD shows over (none before the window is made).
    explicit ReceivedFiles(std::function<kit::View *()> hudHost);
    ~ReceivedFiles();

    // At launch, before anything arrives: the home's only instance empties the inbox but for
    // what the last run kept, which is offered again 0.3 s later.
    void launch();
    // Files handed from outside: received 0.3 s later, or at once by a quit meanwhile.
    void hand(const QStringList &paths);
    // The one road every file takes, at once.
    void receive(const QStringList &paths);
    // Quitting: what is handed and not received yet is received, the kinds a quit imports are
    // imported and every import under way completed; the rest not answered is kept.
    void finish();

    // A kind of file the app takes, by its extension (received_files.cpp lists them).
    struct Kind;

private:
    struct Reception;
    static const Kind kKinds[];
    static const Kind *kindOf(const QString &path);

    // Opens a reception's copies (copying them here if no worker has).
    void open(const std::shared_ptr<Reception> &reception);
    void openCopy(const QString &path);
    // The kinds' openers.
    void askAboutText(const QString &copy);
    void importSources(const QString &copy);
    void importTypesetting(const QString &copy);
    void importTheme(const QString &copy);
    void importFont(const QString &copy);
    // Names the refused files in one alert, one line each ("“name”why"), the first six of
    // them and how many more.
    void tellRefused(const QList<std::pair<QString, QString>> &refused) const;

    std::function<kit::View *()> m_hudHost;
    // Handed and not received yet.
    std::vector<std::shared_ptr<QStringList>> m_handed;
    // Received and accepted, until their copies are opened.
    std::vector<std::shared_ptr<Reception>> m_receptions;
    // Not answered or told of yet (a text's question is open): a quit keeps them.
    QStringList m_unanswered;
    bool m_quitting = false;
    // What is queued for later (a delay, a copy, an alert's answer, an import's end) is
    // dropped once this is gone.
    std::weak_ptr<const bool> alive() const { return m_alive; }
    std::shared_ptr<const bool> m_alive = std::make_shared<const bool>(true);
};
