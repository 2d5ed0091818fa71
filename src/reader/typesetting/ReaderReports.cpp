#include "reader/typesetting/ReaderReports.h"

#include "core/toolbox/LCCommonTool.h"

ReaderReports ReaderReports::toolbox()
{
    ReaderReports r;
    r.hud = [](const QString &title, const QString &detail) {
        LCCommonTool::sharedInstance().showHudTextDetailView(title, detail, nullptr);
    };
    r.alert = [](const QString &title, const QString &content) {
        LCCommonTool::sharedInstance().showAlert(title, content);
    };
    return r;
}
