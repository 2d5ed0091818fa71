#pragma once
// The full-screen editor of one value of a key-value list. It shows the value as text,
// turns the edited text back into a value of the kind the key information asks for
// (text, number, boolean, web address, JSON array or dictionary), checks it with the
// list's validator and hands it to its delegate when the user leaves. A text that does
// not parse, or a value the validator refuses, raises an alert that offers to leave
// without saving or to go on editing.
//
// Main thread only.

#include "platform/kit/lists/index_path.h"
#include "ui/bases/LCViewControllerBase.h"

namespace kit {
class TextView;
}
class LCKeyValueEditConBase;

// Told when the editor has stored a changed, valid value in value().
class LCKeyValueEditConDelegate
{
public:
    virtual ~LCKeyValueEditConDelegate() = default;
    virtual void lcKeyValueEditConDelegateChange(LCKeyValueEditConBase *editor) = 0;
};

class LCKeyValueEditConBase : public LCViewControllerBase
{
    Q_OBJECT

public:
    static LCKeyValueEditConBase *create() { return ui::createScreen<LCKeyValueEditConBase>(); }
    ~LCKeyValueEditConBase() override;

    // Resizes the text view to end above the keyboard.
    void handleKeyBoardNotification(const fnd::Dict &userInfo);
    // The back button: parse, check, hand back, leave.
    void onBackEvent();
    // The value as text: texts as they are, numbers in their own form, arrays and
    // dictionaries as compact JSON; trimmed. Null for no value.
    QString parserValueToString() const;
    // The value the text stands for, or nil; backValueType receives the type aimed at.
    fnd::Value parserStringToObject(const QString &text, QString *backValueType) const;

    QString key() const { return m_key; }
    void setKey(const QString &key) { m_key = key; }
    fnd::Value value() const { return m_value; }
    void setValue(const fnd::Value &value) { m_value = value; }
    fnd::Value keyInfo() const { return m_keyInfo; }
    void setKeyInfo(const fnd::Value &info) { m_keyInfo = info; }
    // The row of the list that opened the editor, handed back untouched.
    kit::IndexPath indexPath() const { return m_indexPath; }
    void setIndexPath(const kit::IndexPath &path) { m_indexPath = path; }
    // Weak: a QObject that implements LCKeyValueEditConDelegate (others are never told).
    QObject *delegate() const { return m_delegate; }
    void setDelegate(QObject *delegate) { m_delegate = delegate; }

    // Shows the text as code: a fixed-pitch font, long lines kept whole (scrolled, not
    // wrapped), no automatic capitals or word suggestions. Set before the view loads.
    bool codeText() const { return m_codeText; }
    void setCodeText(bool code) { m_codeText = code; }

    kit::TextView *textView() const { return m_textView; }

protected:
    void viewDidLoad() override;
    void viewWillLayoutSubviews() override;

private:
    void leave();
    // Where the text may start: below a translucent navigation bar laid over the screen.
    double textTop() const;

    QString m_originText;
    kit::TextView *m_textView = nullptr;
    QString m_key;
    fnd::Value m_value;
    fnd::Value m_keyInfo;
    kit::IndexPath m_indexPath;
    QPointer<QObject> m_delegate;
    double m_keyboardHeight = 0;
    bool m_codeText = false;
};
