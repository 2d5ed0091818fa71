#pragma once
// "导入:<file>": a text file opened with the app becomes a shelf book. The file is read,
// decoded and cut into chapters on a worker; the user checks the name, author and
// introduction; "导入" writes the chapter files and the catalogue on a worker (progress in
// a HUD) and only then puts the book on the shelf. Only the app's inbox copy of the file
// is ever deleted: once the book is imported, the page is left or the file gave no text;
// until then a quit leaves it to be offered again at the next start.
//
// Main thread only (the workers get copies and report back on the main thread).

#include "shelf/local/LocalTextImport.h"
#include "ui/bases/LCTableViewControllerBase.h"
#include "ui/keyvalue/LCKeyValueEditConBase.h"

#include <memory>

namespace kit {
class Hud;
}

class LocalTextImportVC : public LCTableViewControllerBase_Group, public LCKeyValueEditConDelegate
{
    Q_OBJECT
    Q_PROPERTY(QString filePath READ filePath WRITE setFilePath)

public:
    static LocalTextImportVC *create() { return ui::createScreen<LocalTextImportVC>(); }

    QString filePath() const { return m_filePath; }
    void setFilePath(const QString &path) { m_filePath = path; }

    // Nullptr while loading or when the file gave no text.
    const std::vector<shelf::LocalChapter> *arrCpInfo() const { return m_arrCpInfo.get(); }
    bool isLoading() const { return m_loading; }
    bool isStoring() const { return m_storing; }
    kit::Hud *loadingView() const { return m_loadingView; }

    void onBackEvent();
    void onAddBookEvent();
    void addBook();

    void lcKeyValueEditConDelegateChange(LCKeyValueEditConBase *editor) override;
    kit::TableViewCell *tableViewCellForRowAtIndexPath(kit::TableView *table,
                                                       const kit::IndexPath &path) override;
    void tableViewDidSelectRowAtIndexPath(kit::TableView *table,
                                          const kit::IndexPath &path) override;

protected:
    void viewDidLoad() override;
    void willMoveToParentViewController(kit::ViewController *parent) override;

private:
    void onLoadComplete(std::shared_ptr<std::vector<shelf::LocalChapter>> chapters);
    void onStoreComplete(const QString &error, const shelf::LocalBookInfo &info);
    QString rowValue(int row);

    QString m_filePath;
    kit::Hud *m_loadingView = nullptr;
    std::shared_ptr<const std::vector<shelf::LocalChapter>> m_arrCpInfo;
    bool m_loading = false;
    bool m_storing = false;
};
