#pragma once
// One text in a full-screen text view, read-only unless editable is set. Opened by class
// name with "editable" and "text" (the key-value editor's help).

#include "ui/bases/LCViewControllerBase.h"

namespace kit {
class TextView;
}

class LCTextViewController : public LCViewControllerBase
{
    Q_OBJECT
    Q_PROPERTY(bool editable READ editable WRITE setEditable)
    Q_PROPERTY(QString text READ text WRITE setText)

public:
    static LCTextViewController *create() { return ui::createScreen<LCTextViewController>(); }

    bool editable() const { return m_editable; }
    void setEditable(bool editable) { m_editable = editable; }
    QString text() const { return m_text; }
    void setText(const QString &text) { m_text = text; }
    kit::TextView *textView() const { return m_textView; }

protected:
    void loadView() override;

private:
    bool m_editable = false;
    QString m_text;
    kit::TextView *m_textView = nullptr;
};
