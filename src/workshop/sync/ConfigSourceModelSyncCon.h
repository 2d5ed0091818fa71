#pragma once
// "导入站点": imports book sources from addresses typed or pasted into the input. Links to
// ".qbs" files are fetched at once; any other link is a page searched for such links first,
// and what it links is fetched with the typed files in one file stage. The fetched sources
// are merged by name (the newest of a name wins) and handed to the store, which shows what
// it took in "同步提示". Every input that fetched files is remembered in "configSyncUrl2.plist"
// and listed under the input, newest first; a tap runs it again.
//
// A text of local files alone (paths or "file://" addresses, one a line: a copied file
// pasted) imports those files as files handed to the app from outside. Otherwise only
// http(s) links are fetched: typed "ftp://" and "file://" links among others are refused at
// once with a message, and links found on a page of any other scheme are left out (a page
// must never make the importer read local files). A stage sends at most kInFlight queries at a time
// and the next as each returns, so a page of a thousand links never opens a thousand connections.
// The summary adds the links that failed, each with why. Each import is numbered and replies of an
// earlier one are dropped, so a new import never counts an old one's files.
//
// Main thread only; the queries run on the engine's workers.

#include "engine/records/QueryRecords.h"
#include "ui/bases/LCTableViewControllerBase.h"

#include <QPointer>
#include <QSet>

namespace kit {
class Hud;
class TextView;
} // namespace kit

class ConfigSourceModelSyncCon : public LCTableViewControllerBase_Group, public LPNetWorkDelegate
{
    Q_OBJECT

public:
    static ConfigSourceModelSyncCon *create()
    {
        return ui::createScreen<ConfigSourceModelSyncCon>();
    }
    ~ConfigSourceModelSyncCon() override;

    static const QString kHistoryFile;
    // Queries of a stage out at one time.
    static constexpr int kInFlight = 8;
    // Failed links the summary names before "…".
    static constexpr int kTipFailures = 2;

    // The addresses in the text, each once, in the order they first appear.
    static QStringList findUrls(const QString &text);
    // The local files a text names, one a line, as absolute paths or "file://" addresses
    // (what a copied file pastes as); empty when a line is anything else.
    static QStringList localFiles(const QString &text);
    // One model per "sourceName", in the order received: a later model replaces an earlier
    // one of its name only when its "lastModifyTime" is newer (times compared as doubles).
    static fnd::Dict mergeByName(const fnd::Array &models);
    // The request configuration of "findQbsLink" or "queryQbsFile": the store's, else ours.
    static fnd::Dict syncConfig(const QString &action);

    Q_INVOKABLE void loadStr(const QString &text);
    void loadUrls(const QStringList &urls);
    void checkPasteboard();
    kit::TextView *inputView() const { return m_input; }
    // Whether queries of the current import are still out or waiting to go.
    bool isLoading() const { return !m_querying.isEmpty() || !m_waiting.isEmpty(); }
    // The links of the current import that failed, in the order they failed, and why.
    const QList<QPair<QString, QString>> &failures() const { return m_failures; }
    // The summary's lines for the failed links: the count and the first few with why.
    static QString failuresTipText(const QList<QPair<QString, QString>> &failures);

    void lpNetWorkDelegateQueryFinish(const fnd::Value &response, const fnd::Dict &config,
                                      const fnd::Dict &userInfo) override;

    kit::TableViewCell *tableViewCellForRowAtIndexPath(kit::TableView *,
                                                       const kit::IndexPath &path) override;
    double tableViewHeightForRowAtIndexPath(kit::TableView *, const kit::IndexPath &) override
    {
        return 60;
    }
    void tableViewDidSelectRowAtIndexPath(kit::TableView *, const kit::IndexPath &path) override;
    bool tableViewCanEditRowAtIndexPath(kit::TableView *, const kit::IndexPath &) override
    {
        return true;
    }
    std::vector<kit::TableViewRowAction>
    tableViewEditActionsForRowAtIndexPath(kit::TableView *, const kit::IndexPath &path) override;
    void scrollViewWillBeginDragging(kit::ScrollView *) override;

protected:
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewDidAppear(bool animated) override;

private:
    void createHeader();
    void readHistory();
    void deleteRow(int row);
    void copyRow(int row);
    void sendWaiting();
    void fail(const QString &url, const QString &why);
    void collect(const QString &url, const fnd::Value &response, const QString &action);
    void finishFileStage();

    kit::TextView *m_input = nullptr;
    QPointer<kit::Hud> m_loading;
    QPointer<kit::Hud> m_failureHud;
    bool m_appeared = false;
    // The current import: its number, the trimmed input, the stage's configuration, the
    // addresses waiting, out and sent, what the files gave, the file links to fetch and
    // the links that failed.
    quint64 m_run = 0;
    QString m_lastStr;
    fnd::Dict m_stageConfig;
    QStringList m_waiting;
    QSet<QString> m_querying;
    QSet<QString> m_queried;
    fnd::Array m_allModels;
    QStringList m_allQbsUrls;
    QList<QPair<QString, QString>> m_failures;
};
