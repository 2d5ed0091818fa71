// The reader's side actions: the screens it opens (through the router by class name, as
// those screens live in other layers), the site's page and login, feedback and the
// configurable "more" menu.

#include "ui/actions/LCQuorvelConfig.h"
#include "ui/routing/LCControllerManager.h"
#include "ui/toolbox/LCInterfaceTool.h"
#include "engine/records/BookRecord.h"
#include "engine/records/ReadingRecord.h"
#include "platform/foundation/json.h"
#include "platform/kit/navigation/navigation_controller.h"
#include "platform/kit/alerts/popover_menu.h"
#include "reader/controllers/ReaderServices.h"
#include "reader/controllers/ReadVCBase1.h"
#include "ui/bases/UiServices.h"

#include <QUrl>

namespace {

// Looked up by the source name the book holds at the time of the call, so after a source switch
// the next call works with the new source. Callers test the fields they read, and a missing one
// counts as not configured.
fnd::Value sourceModelOf(const fnd::Dict &book)
{
    return ReaderServices::current().sourceModelNamed(BookRecord{book}.useSName());
}

// The in-app web screen for a page of the book's source.
kit::ViewController *sourceWebScreen(const fnd::Dict &book, const fnd::Dict &params)
{
    return LCControllerManager::sharedInstance().sourceWebScreen(params,
                                                                 BookRecord{book}.useSName());
}

} // namespace

void ReadVCBase1::openShequCon()
{
    LCControllerManager::sharedInstance().showParamsParent(
        QStringLiteral("ShupingSourceList"), fnd::Dict{{QStringLiteral("dicBook"), m_dicFatBook}},
        this);
}

// This screen takes the book under "dicFatBook", while the two openers around it use "dicBook".
// The keys are plain strings, so a wrong one still compiles.
void ReadVCBase1::openSourceCon()
{
    LCControllerManager::sharedInstance().showParamsParent(
        QStringLiteral("BookSourceSwitchVC1"),
        fnd::Dict{{QStringLiteral("dicFatBook"), m_dicFatBook}}, this);
}

void ReadVCBase1::openDetailCon()
{
    LCControllerManager::sharedInstance().showParamsParent(
        QStringLiteral("BookDetailController"),
        fnd::Dict{{QStringLiteral("dicBook"), m_dicFatBook}}, this);
}

void ReadVCBase1::openFeedBackCon()
{
    const ReadingRecord record{getReadRecord()};
    // getReadRecord() is nil while no position is known. Chapter indexes start at 0, so -1 cannot
    // be mistaken for the first chapter.
    const qint64 chapter = record.v.isNothing() ? -1 : record.cpIndex();
    const QString message = QStringLiteral("name:%1_%2\nsource:%3\nchapter:%4")
                                .arg(m_dicFatBook.value(QStringLiteral("bookName")).toString(),
                                     m_dicFatBook.value(QStringLiteral("author")).toString(),
                                     BookRecord{m_dicFatBook}.useSName())
                                .arg(chapter);
    LCControllerManager::sharedInstance().showParamsParent(
        QStringLiteral("LCFeedbackController"), fnd::Dict{{QStringLiteral("message"), message}},
        this);
}

void ReadVCBase1::openOriginUrl()
{
    // Without a recorded response address there is no page to show, and the call ends silently.
    if (m_responseUrl.isEmpty()) return;
    // A site that needs a password keeps its session inside the app, with the source's
    // cookies.
    if (!sourceModelOf(m_dicFatBook)[QStringLiteral("password")].isNothing()) {
        kit::NavigationController *nav = navigationController();
        // Checked before the web screen is made, so none is built without a stack to take it.
        if (!nav) return;
        if (kit::ViewController *web =
                sourceWebScreen(m_dicFatBook, fnd::Dict{{QStringLiteral("url"), m_responseUrl}}))
            nav->pushViewController(web, true);
        // Returns even when no web screen could be made: a site with a password does not fall
        // through to the outside browser.
        return;
    }
    ui::UiServices::current().actions->openOutside(m_responseUrl);
}

void ReadVCBase1::openLoginUrl()
{
    const fnd::Value model = sourceModelOf(m_dicFatBook);
    const QString loginUrl = model[QStringLiteral("loginUrl")].toString();
    if (loginUrl.isEmpty()) {
        // The one exit that tells the reader why nothing opens; the later ones return silently.
        LCInterfaceTool::sharedInstance().showHudText(QStringLiteral("未配置登录url"), view());
        return;
    }
    QString address = loginUrl;
    fnd::Value headers = model[QStringLiteral("httpHeaders")];
    // loginUrl has two forms: text starting with a brace is JSON with its own "url" and
    // "httpHeaders", anything else is the address itself. The JSON form replaces the source's
    // headers even when it brings none.
    if (loginUrl.startsWith(QLatin1Char('{'))) {
        const fnd::Value login = fnd::json::parse(loginUrl);
        if (login[QStringLiteral("url")].isNothing()) return;
        address = login[QStringLiteral("url")].toString();
        headers = login[QStringLiteral("httpHeaders")];
    }
    const QUrl url(address, QUrl::StrictMode);
    // A relative text such as "login.html" is a valid QUrl, so validity alone is not enough: the
    // scheme and host must be there too.
    if (!url.isValid() || url.scheme().isEmpty() || url.host().isEmpty()) return;
    kit::NavigationController *nav = navigationController();
    if (!nav) return;
    // The QPointer turns null when the kept screen is destroyed, and the next call then builds a
    // new one.
    const bool made = !m_loginWeb;
    if (made) {
        fnd::Dict params{{QStringLiteral("title"), QStringLiteral("站点登录")},
                         {QStringLiteral("url"), address}};
        if (!headers.isNothing()) params.set(QStringLiteral("httpHeaders"), headers);
        kit::ViewController *web = sourceWebScreen(m_dicFatBook, params);
        if (!web) return;
        // Kept by the reader, so leaving the login page does not end it.
        web->setParent(this);
        m_loginWeb = web;
    } else {
        // The book may have moved to another source since.
        QMetaObject::invokeMethod(m_loginWeb.data(), "setCookiePartition",
                                  Q_ARG(QString, BookRecord{m_dicFatBook}.useSName()));
    }
    // A new screen got its address in the params; only a reused one is told to load. This must
    // stay after setCookiePartition, or the page would load under the partition of the source used
    // before. Both calls go by name, as the screen is known here only as a ViewController.
    if (!made) QMetaObject::invokeMethod(m_loginWeb.data(), "loadUrl", Q_ARG(QString, address));
    nav->pushViewController(m_loginWeb, true);
}

void ReadVCBase1::onMoreBtnEvent(kit::View *sender)
{
    // The source type picks the configuration: "text" reads "readView_headerMoreBtns_text".
    const fnd::Value configured = ui::UiServices::current().configValue(
        QStringLiteral("readView_headerMoreBtns_%1").arg(m_sourceType));
    QString keyWord = m_bookKey;
    keyWord.replace(QLatin1Char('_'), QLatin1Char(' '));
    fnd::Value items = LCQuorvelConfig::replaceArr(configured, fnd::Value(), keyWord);
    // A non-empty configured array wins. Otherwise the subclass's defaults are used, and when
    // those are empty too no menu appears.
    if (!items.isArray() || items.array().isEmpty()) items = defaultMoreItems();
    if (!items.isArray() || items.array().isEmpty()) return;
    // Filled in the order of items, so the index the menu returns is also the index into items.
    QStringList titles;
    for (const fnd::Value &item : items.array())
        titles << item[QStringLiteral("cf_title")].toString();
    // The menu's callback can run after the reader is gone, hence the guarded pointer. The
    // callback holds items itself, so the index is applied to the list the titles came from.
    QPointer<ReadVCBase1> self(this);
    showPopMenu(sender, titles, 0, [self, items](int index) {
        if (self)
            ui::UiServices::current().actions->openQuorvelConfigOutSide(items.array().at(index),
                                                                        self);
    });
}

void ReadVCBase1::showPopMenu(kit::View *sender, const QStringList &titles, double menuWidth,
                              std::function<void(int)> done, std::function<void()> dismiss)
{
    auto grey = [](double level, double alpha) {
        return QColor::fromRgbF(level, level, level, alpha);
    };
    // The audio reader gets a light menu with darker text, the other types a dark one.
    const bool audio = m_sourceType == QStringLiteral("audio");
    kit::PopoverMenuConfig config;
    // A width of 10 or less, such as the 0 passed by onMoreBtnEvent(), keeps the menu's default
    // width.
    if (menuWidth > 10) config.menuWidth = menuWidth;
    config.backgroundColor = audio ? grey(0.984422, 1) : grey(0.164724, 1);
    config.textColor = audio ? grey(0.4, 1) : grey(0.64, 1);
    config.separatorColor = audio ? grey(0.592222, 0.5) : grey(0.05883, 0.5);
    config.borderColor = config.separatorColor;
    config.centredText = true;
    config.separatorInset = 0;
    kit::PopoverMenu::showForSender(sender, titles, {}, std::move(done), std::move(dismiss),
                                    config);
}
