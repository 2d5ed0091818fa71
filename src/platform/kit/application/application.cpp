/*
 * Holds the process-wide application state and wraps the system clipboard. The delegate hears
 * life-cycle changes and remote commands, while the notification center carries activation and
 * keyboard notices. Windows are kept as plain pointers that the application does not own, so they
 * must be removed before they die. Files for the clipboard are first staged in a cache folder,
 * which is removed when the application quits.
 */
#include "platform/kit/application/application.h"

#include "platform/foundation/notification_center.h"
#include "platform/foundation/paths.h"
#include "platform/kit/application/window.h"

#include <QClipboard>
#include <QCoreApplication>
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QMimeData>
#include <QUrl>
#include <QUuid>

#include <unistd.h>

namespace kit {

Application &Application::shared()
{
    static Application app;
    return app;
}

void Application::launch()
{
    // The quit hook is connected once, so calling launch() again does not repeat willTerminate().
    // The delegate is looked up at quit time, so one set later is still told.
    if (!m_following) {
        m_following = true;
        QObject::connect(qApp, &QCoreApplication::aboutToQuit, [this] {
            if (m_delegate) m_delegate->willTerminate();
        });
    }
    if (m_delegate) m_delegate->didFinishLaunching();
}

// The state is stored before the delegate is called, so state() gives the new value even inside
// willResignActive(). Going from Background to Active calls willEnterForeground() and then
// didBecomeActive(). Entering Inactive has no call of its own.
void Application::changeState(State state)
{
    const State old = m_state;
    if (old == state) return;
    m_state = state;
    if (m_delegate) {
        if (old == State::Active) m_delegate->willResignActive();
        if (old == State::Background) m_delegate->willEnterForeground();
        if (state == State::Active)
            m_delegate->didBecomeActive();
        else if (state == State::Background)
            m_delegate->didEnterBackground();
    }
    // Posted after the delegate's call, and also when there is no delegate.
    if (state == State::Active)
        fnd::NotificationCenter::defaultCenter().post(
            QStringLiteral("kitApplicationDidBecomeActive"));
}

Window *Application::keyWindow() const
{
    // Until a window is made key, or after the key one is removed, the earliest registered window
    // stands in; the answer is null only when there are no windows.
    if (m_key) return m_key;
    return m_windows.empty() ? nullptr : m_windows.front();
}

void Application::addWindow(Window *w)
{
    m_windows.push_back(w);
}

void Application::removeWindow(Window *w)
{
    std::erase(m_windows, w);
    // Without this, keyWindow() would go on answering the removed window.
    if (m_key == w) m_key = nullptr;
}

void Application::makeKey(Window *w)
{
    m_key = w;
}

bool Application::openURL(const QUrl &url)
{
    // An address without a scheme is refused before an installed opener sees it.
    if (!url.isValid() || url.scheme().isEmpty()) return false;
    if (m_opener) return m_opener(url);
    return QDesktopServices::openUrl(url);
}

bool Application::canOpenURL(const QUrl &url) const
{
    static const QStringList schemes{QStringLiteral("http"), QStringLiteral("https"),
                                     QStringLiteral("mailto"), QStringLiteral("file")};
    if (!url.isValid() || url.scheme().isEmpty()) return false;
    // The listed schemes need no desktop entry. An installed opener is not consulted here.
    return schemes.contains(url.scheme().toLower()) || desktopHandlesScheme(url.scheme());
}

void Application::receiveRemoteControl(RemoteCommand command)
{
    // Commands are dropped unless receiving has been switched on and there is a delegate.
    if (m_remote && m_delegate) m_delegate->remoteControlReceived(command);
}

QRectF Application::keyboardFrame() const
{
    Window *w = keyWindow();
    const DeviceProfile p = w ? w->profile() : DeviceProfile::current();
    const double h = p.isPad() ? 398 : 336;
    // A full-width strip at the bottom of the profile's screen: on a phone profile 800 points high
    // it starts at 800 - 336 = 464.
    return QRectF(0, p.size.height() - h, p.size.width(), h);
}

void Application::keyboardWillShow()
{
    // Repeated calls post nothing, so show and hide notices alternate. The flag changes before the
    // post, so observers read the new value from keyboardShown().
    if (m_keyboard) return;
    m_keyboard = true;
    const QRectF f = keyboardFrame();
    fnd::Dict info;
    info.set(QStringLiteral("frame"), fnd::Array{f.x(), f.y(), f.width(), f.height()});
    fnd::NotificationCenter::defaultCenter().post(QStringLiteral("kitKeyboardWillShow"), {}, info);
}

void Application::keyboardWillHide()
{
    if (!m_keyboard) return;
    m_keyboard = false;
    const QRectF f = keyboardFrame();
    fnd::Dict info;
    // The notice gives the frame moved just below the screen: the strip shown at 464 on a screen
    // 800 high is reported at 800.
    info.set(QStringLiteral("frame"), fnd::Array{f.x(), f.bottom(), f.width(), f.height()});
    fnd::NotificationCenter::defaultCenter().post(QStringLiteral("kitKeyboardWillHide"), {}, info);
}

Pasteboard &Pasteboard::general()
{
    static Pasteboard board;
    return board;
}

QString Pasteboard::string() const
{
    return QGuiApplication::clipboard()->text();
}

void Pasteboard::setString(const QString &text)
{
    QGuiApplication::clipboard()->setText(text);
}

QImage Pasteboard::image() const
{
    return QGuiApplication::clipboard()->image();
}

void Pasteboard::setImage(const QImage &image)
{
    QGuiApplication::clipboard()->setImage(image);
}

namespace {

QString clipboardFolder()
{
    return fnd::paths::file(fnd::paths::Caches, QStringLiteral("Clipboard"));
}

} // namespace

// Every file is staged in a new folder before the earlier folders are removed and the clipboard is
// replaced, so a failure leaves both as they were.
bool Pasteboard::setFiles(const QStringList &paths, const QString &text)
{
    static bool cleansOnQuit = false;
    // Without an application object the flag stays unset, so a later call can still connect the
    // clean-up.
    if (!cleansOnQuit && qApp) {
        cleansOnQuit = true;
        QObject::connect(qApp, &QCoreApplication::aboutToQuit,
                         [] { QDir(clipboardFolder()).removeRecursively(); });
    }
    // A folder per copy keeps each file's own name; the copies of an earlier copy, and any
    // left by a run that did not quit cleanly, are no longer on the clipboard.
    const QString id = QUuid::createUuid().toString(QUuid::Id128);
    const QString folder = clipboardFolder() + QLatin1Char('/') + id;
    if (!QDir().mkpath(folder)) return false;
    QList<QUrl> urls;
    QStringList copies;
    for (const QString &path : paths) {
        const QString copy = folder + QLatin1Char('/') + QFileInfo(path).fileName();
        // A second name for the file costs nothing and outlives the caller's name; a copy
        // where the file lies on another file system.
        const bool kept =
            QFileInfo(path).isFile() && (::link(QFile::encodeName(path).constData(),
                                                QFile::encodeName(copy).constData()) == 0 ||
                                         QFile::copy(path, copy));
        // One failure gives up the whole set. A folder or a missing path fails, and so does a
        // second file of the same name, since neither the link nor QFile::copy replaces an
        // existing file.
        if (!kept) {
            QDir(folder).removeRecursively();
            return false;
        }
        urls << QUrl::fromLocalFile(copy);
        copies << copy;
    }
    for (const QString &old : QDir(clipboardFolder()).entryList(QDir::Dirs | QDir::NoDotAndDotDot))
        if (old != id) QDir(clipboardFolder() + QLatin1Char('/') + old).removeRecursively();
    auto *data = new QMimeData;
    data->setUrls(urls);
    // The default text lists the staged copies rather than the caller's paths, which may soon be
    // gone.
    data->setText(text.isEmpty() ? copies.join(QLatin1Char('\n')) : text);
    // The desktop's file managers read a copy of files from their own type.
    QByteArray gnome = "copy";
    // The data is the word "copy" followed by one encoded address per line, so two files make
    // three lines.
    for (const QUrl &url : urls)
        gnome += '\n' + url.toEncoded();
    data->setData(QStringLiteral("x-special/gnome-copied-files"), gnome);
    // The clipboard takes ownership of the data, so it is not deleted here.
    QGuiApplication::clipboard()->setMimeData(data);
    return true;
}

QStringList Pasteboard::files() const
{
    QStringList out;
    // The clipboard may have been filled by another program, so addresses that are not local files
    // are passed over.
    if (const QMimeData *data = QGuiApplication::clipboard()->mimeData())
        for (const QUrl &url : data->urls())
            if (url.isLocalFile()) out << url.toLocalFile();
    return out;
}

} // namespace kit
