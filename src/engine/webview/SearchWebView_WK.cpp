/*
 * Turns each word operation into a short script that calls a function inside the page.
 * loadLocalJSFile has to run first in each new document, because functions defined in the previous
 * document do not carry over.
 */
#include "engine/webview/SearchWebView_WK.h"

#include "platform/foundation/files.h"
#include "platform/foundation/paths.h"
#include "platform/web/page.h"
#include "platform/web/profile.h"

void SearchWebView_WK::loadLocalJSFile()
{
    bool ok = false;
    const QByteArray script = fnd::files::readAll(
        fnd::paths::file(fnd::paths::Bundle, QStringLiteral("dir_res/SearchWebView.js")), &ok);
    // When the bundled file cannot be read, nothing runs and the caller is not told.
    if (ok) m_page.runJavaScript(QString::fromUtf8(script));
}

void SearchWebView_WK::runJavaScript(const QString &script)
{
    m_page.runJavaScript(script);
}

void SearchWebView_WK::highlightAllOccurencesOfString(const QString &str)
{
    m_page.runJavaScript(
        QStringLiteral("MyApp_HighlightAllOccurencesOfString(%1)").arg(web::Profile::literal(str)));
}

void SearchWebView_WK::removeAllHighlights()
{
    m_page.runJavaScript(QStringLiteral("MyApp_RemoveAllHighlights()"));
}

void SearchWebView_WK::removeAllOccurencesOfString(const QString &str)
{
    m_page.runJavaScript(
        QStringLiteral("MyApp_RemoveAllOccurencesOfString(%1)").arg(web::Profile::literal(str)));
}

void SearchWebView_WK::replaceAllOccurencesOfString(const std::optional<QString> &str,
                                                    const std::optional<QString> &with)
{
    if (!str || !with) return;
    // Both words go into one arg call: with two chained calls, a "%2" inside the first word would
    // be replaced as well.
    m_page.runJavaScript(QStringLiteral("MyApp_ReplaceAllOccurencesOfString(%1,%2)")
                             .arg(web::Profile::literal(*str), web::Profile::literal(*with)));
}
