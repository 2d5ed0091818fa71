#include "platform/kit/application/application.h"

#include "platform/foundation/notification_center.h"
#include "platform/kit/application/window.h"

#include <QClipboard>
#include <QCoreApplication>
#include <QDesktopServices>
#include <QGuiApplication>
#include <QMimeData>

namespace kit {

Application &Application::shared()
{
    static Application app;
    return app;
}

void Application::launch()
{
    if (!m_following) {
        m_following = true;
        QObject::connect(qApp, &QCoreApplication::aboutToQuit, [this] {
            if (m_delegate) m_delegate->willTerminate();
        });
    }
    if (m_delegate) m_delegate->didFinishLaunching();
}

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
    if (state == State::Active)
        fnd::NotificationCenter::defaultCenter().post(
            QStringLiteral("kitApplicationDidBecomeActive"));
}

Window *Application::keyWindow() const
{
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
    if (m_key == w) m_key = nullptr;
}

void Application::makeKey(Window *w)
{
    m_key = w;
}

bool Application::openURL(const QUrl &url)
{
    if (!url.isValid() || url.scheme().isEmpty()) return false;
    if (m_opener) return m_opener(url);
    return QDesktopServices::openUrl(url);
}

bool Application::canOpenURL(const QUrl &url) const
{
    static const QStringList schemes{QStringLiteral("http"), QStringLiteral("https"),
                                     QStringLiteral("mailto"), QStringLiteral("file")};
    if (!url.isValid() || url.scheme().isEmpty()) return false;
    return schemes.contains(url.scheme().toLower()) || desktopHandlesScheme(url.scheme());
}

void Application::receiveRemoteControl(RemoteCommand command)
{
    if (m_remote && m_delegate) m_delegate->remoteControlReceived(command);
}

QRectF Application::keyboardFrame() const
{
    Window *w = keyWindow();
    const DeviceProfile p = w ? w->profile() : DeviceProfile::current();
    const double h = p.isPad() ? 398 : 336;
    return QRectF(0, p.size.height() - h, p.size.width(), h);
}

void Application::keyboardWillShow()
{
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

} // namespace kit
