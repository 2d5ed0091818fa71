#pragma once
// The request test console: runs one request configuration of a book source in test mode and
// shows every stage of the result on four pages: "参数" (the parameters, editable JSON), "响应"
// (the raw reply), "解析" (the parsed result) and "协议" (the parameters sent, the addresses,
// the first and the current request and the reply, with their header fields). The last
// successful result of each action is remembered in the toolbox's memory cache
// "cct_LPNetWorkTest" while the process runs, so a later action's test can start from it.
//
// Main thread only.

#include "engine/records/QueryRecords.h"
#include "ui/bases/LCViewControllerBase.h"

#include <array>
#include <memory>

class LPNetWork1;
class LPNetWork2;

namespace kit {
class SegmentedControl;
class TextView;
} // namespace kit

class LPNetTestCon : public LCViewControllerBase, public LPNetWorkDelegate
{
    Q_OBJECT

public:
    static const QString kTestCacheType; // "cct_LPNetWorkTest"

    static LPNetTestCon *create() { return ui::createScreen<LPNetTestCon>(); }
    ~LPNetTestCon() override;

    fnd::Dict dicModel() const { return m_dicModel; }
    // The configuration is used as it is (not copied): the console marks it usable.
    void setDicModel(const fnd::Dict &model) { m_dicModel = model; }
    // The source the configuration is of: the runs are its requests.
    QString sourceName() const { return m_sourceName; }
    void setSourceName(const QString &name) { m_sourceName = name; }
    QString actionID() const { return m_actionID; }
    fnd::Dict dicParserParams() const { return m_dicParserParams; }

    kit::SegmentedControl *segment() const { return m_segment; }
    kit::TextView *tvParserParams() const { return m_tvParserParams; }
    kit::TextView *tvResponseString() const { return m_tvResponseString; }
    kit::TextView *tvResponseProcess() const { return m_tvResponseProcess; }
    kit::TextView *tvReqResHeaders() const { return m_tvReqResHeaders; }
    // A run was sent and its result has not come back yet.
    bool isRunning() const { return m_running; }

    void onStartEvent(bool useCache);
    Q_INVOKABLE void onStartEventNoCache() { onStartEvent(false); }
    Q_INVOKABLE void onStartEventWithCache() { onStartEvent(true); }
    void onSegmentChanged();
    void showPage(int index);
    Q_INVOKABLE void onCopyEvent();
    Q_INVOKABLE void onScrollEvent();

    // The remembered result of an action: its "list"'s first entry when it has a list, else
    // the result itself; nil when nothing (or no dictionary) is remembered.
    static fnd::Value getCacheParamsByKey(const QString &actionID);

    void lpNetWorkDelegateQueryFinish(const fnd::Value &response, const fnd::Dict &config,
                                      const fnd::Dict &userInfo) override;

protected:
    void viewDidLoad() override;
    void viewWillLayoutSubviews() override;
    // The engine the runs go through.
    LPNetWork1 &engine();
    void setEngine(LPNetWork1 *engine) { m_engine = engine; }

private:
    void handleKeyBoardNotification(const fnd::Dict &userInfo);
    void showFilters();
    std::array<kit::TextView *, 4> pages() const;

    fnd::Dict m_dicModel;
    QString m_sourceName;
    QString m_actionID;
    fnd::Dict m_dicParserParams;
    std::shared_ptr<LPNetWork2> m_ownEngine;
    LPNetWork1 *m_engine = nullptr;
    kit::SegmentedControl *m_segment = nullptr;
    kit::TextView *m_tvParserParams = nullptr;
    kit::TextView *m_tvResponseString = nullptr;
    kit::TextView *m_tvResponseProcess = nullptr;
    kit::TextView *m_tvReqResHeaders = nullptr;
    double m_keyboardHeight = 0;
    bool m_paramsSet = false;
    bool m_running = false;
};
