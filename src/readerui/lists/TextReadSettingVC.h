#pragma once
// The text reader's settings screen ("dir_res/plist_settingBookRead.plist"): page widgets,
// two columns, simplified/traditional conversion, automatic night mode. It remembers which
// changes need the reader to redraw and tells it when the screen goes away, with the
// notifications in this order: widgets placed again, pages laid out again, text rebuilt.
//
// Main thread only.

#include "ui/keyvalue/LCSettingVCBase.h"

namespace kit {
class ViewController;
}

namespace readerui {

class TextReadSettingVC : public LCSettingVCBase
{
    Q_OBJECT

public:
    static TextReadSettingVC *create() { return ui::createScreen<TextReadSettingVC>(); }

    bool keyValue_setValue(const fnd::Value &value, const QString &key) override;
    // Follows the system appearance with night mode when "tr_autoDarkModel" is on.
    static void checkAutoDark(kit::ViewController *controller);

    bool resetContent() const { return m_resetContent; }
    bool resetContentPos() const { return m_resetContentPos; }
    bool resetWidgetPos() const { return m_resetWidgetPos; }

protected:
    void viewDidLoad() override;
    void viewWillDisappear(bool animated) override;

private:
    bool m_resetContent = false;
    bool m_resetContentPos = false;
    bool m_resetWidgetPos = false;
    QStringList m_dicChangeWidgetKey;
};

} // namespace readerui
