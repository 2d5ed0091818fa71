#pragma once
// Key-word operations on a web page, through the functions of the bundled script
// "SearchWebView.js": highlight, remove or replace every occurrence of a word in the page's
// text. Each call runs a script in the page's current document and does not wait for it.
// Words go into the scripts as string literals, so any text is taken as it is.
//
// Main thread only.

#include <QString>

#include <optional>

namespace web {
class Page;
}

class SearchWebView_WK
{
public:
    explicit SearchWebView_WK(web::Page &page) : m_page(page) {}

    // Runs the bundled script in the page (it defines the functions the others call).
    void loadLocalJSFile();
    void runJavaScript(const QString &script);
    void highlightAllOccurencesOfString(const QString &str);
    void removeAllHighlights();
    void removeAllOccurencesOfString(const QString &str);
    // Nothing when either is nil.
    void replaceAllOccurencesOfString(const std::optional<QString> &str,
                                      const std::optional<QString> &with);

private:
    web::Page &m_page;
};
