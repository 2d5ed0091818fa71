#pragma once
// The screen on which the user picks the read-aloud voice: the desktop's voices and the
// configured web voices in groups, the current one checked. A configured row may be an action
// item, which runs instead of being chosen. When web voices take personal keys, "自定义key"
// edits them. Presented by the speak bar as a sheet; it closes itself after a choice, and
// without one on "取消", Escape or a click outside it. Main thread only.

#include "platform/foundation/value.h"
#include "platform/kit/controls/gesture.h"
#include "ui/bases/LCTableViewControllerBase.h"

#include <QPointer>

class LCSpeakManager;
namespace kit {
class AlertController;
}

class LCSpeakVoiceList : public LCTableViewControllerBase_Group, public kit::GestureDelegate
{
    Q_OBJECT
public:
    ~LCSpeakVoiceList() override;

    // Longer key values are not kept: such a key is cleared.
    static constexpr qsizetype kMaxKeyLength = 128;

    // A list for the manager (nullptr: the shared one).
    static LCSpeakVoiceList *create(LCSpeakManager *manager = nullptr);

    int numberOfSectionsInTableView(kit::TableView *) override;
    int tableViewNumberOfRowsInSection(kit::TableView *, int section) override;
    QString tableViewTitleForHeaderInSection(kit::TableView *, int section) override;
    kit::TableViewCell *tableViewCellForRowAtIndexPath(kit::TableView *,
                                                       const kit::IndexPath &path) override;
    void tableViewDidSelectRowAtIndexPath(kit::TableView *, const kit::IndexPath &path) override;

    void onBarBtnEvent();
    // The keys in the order the alert shows them (localized comparison).
    QStringList sortedKeys();
    // "确定": stores the fields' texts, in the order of sortedKeys().
    void saveKeys(const QStringList &texts);
    // Where the current voice stands; nullopt when it is not listed.
    std::optional<kit::IndexPath> currentVoicePath();

    // The click outside the sheet: only on what lies around it.
    bool gestureRecognizerShouldReceiveTouch(kit::GestureRecognizer *,
                                             const kit::Touch &touch) override;

protected:
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewDidAppear(bool animated) override;

private:
    fnd::Value item(const kit::IndexPath &path);
    bool isCurrent(const fnd::Value &item);
    // What was presented: the stack the list stands in, or the list itself.
    kit::ViewController *sheet();
    void close(std::function<void()> completion = {});

    LCSpeakManager *m_manager = nullptr;
    // What lies around the sheet, and the tap on it that closes the sheet.
    QPointer<kit::View> m_around;
    kit::TapGestureRecognizer *m_outsideTap = nullptr;
};
