#pragma once
// "切换站点": picks one usable source offering a store screen's action. The current choice
// carries a checkmark and the list opens scrolled to it; a tap only moves the checkmark;
// "确定" tells the caller the choice and closes, "取消" closes without a word. The search
// text of the last picker released is where the next one starts.
//
// Main thread only.

#include "discovery/DiscoveryServices.h"
#include "workshop/list/ConfigSourceListBase.h"

#include <functional>

class BookSourceSwitchVC2 : public ConfigSourceListBase
{
    Q_OBJECT

public:
    static BookSourceSwitchVC2 *create() { return ui::createScreen<BookSourceSwitchVC2>(); }
    ~BookSourceSwitchVC2() override;

    QString useSourceName() const { return m_useSourceName; }
    void setUseSourceName(const QString &name) { m_useSourceName = name; }
    // Told of the confirmed choice (reads useSourceName()).
    std::function<void(BookSourceSwitchVC2 *)> switchDelegate;

    void onOkBtnEvent();
    void onCancelBtnEvent();

    kit::TableViewCell *tableViewCellForRowAtIndexPath(kit::TableView *,
                                                       const kit::IndexPath &path) override;
    void tableViewDidSelectRowAtIndexPath(kit::TableView *, const kit::IndexPath &path) override;

protected:
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;

private:
    QString m_useSourceName;
};

namespace workshop {

// The store screens' source picker: presents BookSourceSwitchVC2 in a navigation stack of
// its own over the asking screen.
class SourcePickerScreen final : public discovery::SourcePicker
{
public:
    void pickSource(kit::ViewController *from, const QString &actionType, const QString &current,
                    std::function<void(const QString &name)> chosen) override;
};

} // namespace workshop
