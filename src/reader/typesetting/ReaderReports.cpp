/*
 * Fills both callbacks with ones that look up the interface toolbox only when a report is made,
 * not when the struct is built.
 */
#include "reader/typesetting/ReaderReports.h"

#include "ui/toolbox/LCInterfaceTool.h"

ReaderReports ReaderReports::toolbox()
{
    ReaderReports r;
    r.hud = [](const QString &title, const QString &detail) {
        LCInterfaceTool::sharedInstance().showHudTextDetailView(title, detail, nullptr);
    };
    r.alert = [](const QString &title, const QString &content) {
        LCInterfaceTool::sharedInstance().showAlert(title, content);
    };
    return r;
}
