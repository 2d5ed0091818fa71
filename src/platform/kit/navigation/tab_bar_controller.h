#pragma once
// A tab bar controller: one child shown at a time, a bar of items at the bottom.

#include "platform/kit/controls/controls.h"
#include "platform/kit/navigation/view_controller.h"

namespace kit {

class TabBarController : public ViewController
{
public:
    static constexpr double kBarHeight = 49;
    using ViewController::ViewController;

    std::vector<ViewController *> viewControllers() const { return childViewControllers(); }
    void setViewControllers(const std::vector<ViewController *> &vcs);
    int selectedIndex() const { return m_selected; }
    void setSelectedIndex(int index);
    ViewController *selectedViewController() const;
    View *tabBar();
    // Asked before a tab is chosen by a tap.
    std::function<bool(ViewController *)> shouldSelect;

protected:
    void loadView() override;
    void layoutChildViews() override;
    std::vector<ViewController *> shownChildren() const override;

private:
    void rebuildBar();
    int m_selected = 0;
    View *m_bar = nullptr;
    std::vector<QPointer<Button>> m_buttons;
};

} // namespace kit
