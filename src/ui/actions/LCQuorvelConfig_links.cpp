// The app's own links ("locallink..."), the in-app web screen and the web-search address.
//
// Links are handled as texts: a URL parser lowercases the host and turns non-ASCII hosts
// into their ASCII form, and the words these links carry (book names, search words) ride
// where the host would be. So the word is the text after "://", percent-decoded.

#include "ui/actions/LCQuorvelConfig.h"

#include "core/config/LCLocalConfigBase.h"
#include "ui/routing/LCControllerManager.h"
#include "core/toolbox/LCCommonTool.h"
#include "ui/toolbox/LCInterfaceTool.h"
#include "platform/foundation/json.h"
#include "platform/kit/application/application.h"

#include <QUrl>

namespace {

const QString kSeparator = QStringLiteral("://");
const QString kWebScreen = QStringLiteral("WebViewController_WK");
const QString kSearchBookScheme = QStringLiteral("locallinkSearchBook://");

QString percentDecoded(const QString &text)
{
    // The decoded bytes are read as UTF-8, so "%E4%B9%A6" becomes the single character "书".
    return QUrl::fromPercentEncoding(text.toUtf8());
}

// The part a URL would call the host: up to the first "/", "?" or "#", percent-decoded.
QString hostOf(const QString &rest)
{
    // Starting from the full length takes a text without stops whole, and each stop can only move
    // the end nearer. In "abc?x/y" the "/" gives 5 first, then the "?" gives 3, leaving "abc".
    qsizetype end = rest.size();
    for (QChar stop : {QLatin1Char('/'), QLatin1Char('?'), QLatin1Char('#')}) {
        const qsizetype at = rest.indexOf(stop);
        if (at >= 0 && at < end) end = at;
    }
    // Cutting comes before decoding, so an encoded "%2F" stays part of the word instead of ending
    // it.
    return percentDecoded(rest.left(end));
}

} // namespace

QString LCQuorvelConfig::searchBookLinkWord(const QString &link)
{
    if (!link.startsWith(kSearchBookScheme)) return {};
    // Unlike hostOf(), this keeps everything after the scheme, so a word such as "a/b?c" is not
    // cut.
    return percentDecoded(link.mid(kSearchBookScheme.size()));
}

bool LCQuorvelConfig::openSearchBookLink(const QString &link)
{
    if (!link.startsWith(kSearchBookScheme)) return false;
    const QString word = searchBookLinkWord(link);
    fnd::Dict params;
    // An empty word still opens the screen, only without the search parameter, and the link counts
    // as served.
    if (!word.isEmpty()) params.set(QStringLiteral("searchTextOutSide"), word);
    LCControllerManager::sharedInstance().showParamsParent(QStringLiteral("BookSearchController"),
                                                           params, nullptr);
    return true;
}

void LCQuorvelConfig::openLink(const QString &url)
{
    if (url.isEmpty()) return;
    // Whatever openLocalLink() declines, that is text without "://" or not starting with
    // "locallink", goes to the web screen.
    if (!openLocalLink(url)) openWebViewWithUrlStr(url);
}

bool LCQuorvelConfig::openLocalLink(const QString &url)
{
    const qsizetype separator = url.indexOf(kSeparator);
    if (separator < 0 || url.isEmpty() || !url.startsWith(QLatin1String("locallink"))) return false;
    // The configuration is asked first, with the whole link as the key, so an entry there can
    // override a built-in link. Past the check above the answer is true in each case, even for an
    // unknown scheme, which keeps openLink() from sending such a link to the web screen.
    if (openQuorvelConfigOutSide(m_config.getConfig(url, fnd::Value()), nullptr)) return true;
    // A wired hook stands in for openSearchBookLink() instead of adding to it, so it must serve
    // the search links itself.
    if (m_hooks.appLinks ? m_hooks.appLinks(url) : openSearchBookLink(url)) return true;
    const QString scheme = url.left(separator + kSeparator.size());
    const QString rest = url.mid(scheme.size());
    const QString host = hostOf(rest);
    LCControllerManager &router = LCControllerManager::sharedInstance();
    if (scheme == QLatin1String("locallinkquorvelconfig://")) {
        // The raw rest is decoded, not the host, because "/" is a valid base64 character and
        // hostOf() would cut there. Text that does not decode runs nothing.
        const auto text = LCCommonTool::base64DecodeString(rest);
        if (text) openQuorvelConfigOutSide(fnd::json::parse(text->toUtf8()), nullptr);
    } else if (scheme == QLatin1String("locallinkcontactus://")) {
        router.showParamsParent(QStringLiteral("LCFeedbackController"),
                                {{QStringLiteral("message"), host}}, nullptr);
    } else if (scheme == QLatin1String("locallinkcommunitycommoncomment://")) {
        router.showParamsParent(QStringLiteral("LCCommunityCommentListCommon"), {}, nullptr);
    } else if (scheme == QLatin1String("locallinkbaidu://")) {
        openBaidu(host, false);
    } else if (scheme == QLatin1String("locallinkunknown://")) {
        // The rest is itself an address here and is passed on raw; its host part would stop at the
        // first "/" and leave only "https:".
        if (rest.startsWith(QLatin1String("http")) || rest.startsWith(QLatin1String("ftp")))
            openWebViewWithUrlStr(rest);
        else
            openBaidu(host, false);
    } else {
        LCInterfaceTool::sharedInstance().showHudText(LCControllerManager::kNotSupported,
                                                      QStringLiteral("请前往AppStore更新版本"),
                                                      1.0f, nullptr, 0, 0);
    }
    return true;
}

void LCQuorvelConfig::openWebViewWithUrlStr(const QString &url)
{
    fnd::Dict params;
    // A null address leaves the parameter out, while an empty one is still passed.
    if (!url.isNull()) params.set(QStringLiteral("url"), url);
    LCControllerManager::sharedInstance().show(kWebScreen, params, nullptr,
                                               LCControllerManager::Push);
}

QString LCQuorvelConfig::getBaiduUrl(const QString &word)
{
    const QString text = word.isNull() ? QString(QLatin1String("")) : word;
    QString url = m_config.getConfig(QStringLiteral("url_locallinkbaidu"), fnd::Value()).toString();
    if (url.isEmpty()) url = QStringLiteral("https://www.baidu.com/s?word=^cf_rpkeyY^");
    // The word goes in URL-encoded. A configured address without the marker comes back unchanged,
    // so the word is then lost.
    return url.replace(QStringLiteral("^cf_rpkeyY^"), LCCommonTool::getUrlEncode(text));
}

void LCQuorvelConfig::openBaidu(const QString &word, bool browser)
{
    const QString url = getBaiduUrl(word);
    if (browser) {
        kit::Application::shared().openURL(QUrl(url));
        return;
    }
    // The address carries the encoded word, while the title shows the word as it was typed.
    LCControllerManager::sharedInstance().show(fnd::Dict{
        {QStringLiteral("cf_controller_class"), kWebScreen},
        {QStringLiteral("cf_controller_param"),
         fnd::Dict{{QStringLiteral("url"), url},
                   {QStringLiteral("title"), word.isNull() ? QString(QLatin1String("")) : word}}}});
}
