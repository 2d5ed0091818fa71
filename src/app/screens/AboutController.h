#pragma once
// The about screen: logo and version, then rows that are action items (rate, the
// project's page, contact, send log, share, disclaimer), replaced whole by the
// configuration's "about_list". "发送日志" packs the shelf file and the book-source store
// into a password-protected zip in Caches ("tovanel.log") and offers it to the share sheet;
// the archive is deleted when the sheet closes.
//
// Main thread only.

#include "ui/bases/LCTableViewControllerBase.h"

class AboutController : public LCTableViewControllerBase_Group
{
    Q_OBJECT

public:
    static AboutController *create() { return ui::createScreen<AboutController>(); }
    static fnd::Array defaultRows();
    // Zips the files that exist into the archive (replacing an old one); false when no
    // archive could be written.
    static bool writeLogArchive(const QString &archivePath, const QStringList &files);
    static QString logArchivePath();

    Q_INVOKABLE void sendLog();

    kit::TableViewCell *tableViewCellForRowAtIndexPath(kit::TableView *table,
                                                       const kit::IndexPath &path) override;
    void tableViewDidSelectRowAtIndexPath(kit::TableView *table,
                                          const kit::IndexPath &path) override;

protected:
    void viewDidLoad() override;
};
