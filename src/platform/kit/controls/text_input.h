#pragma once
// Text entry: a one-line text field and a multi-line text view, both with a placeholder, and
// a search bar. Focus shows the keyboard notice (Application), losing it hides it.

#include "platform/kit/controls/controls.h"

class QLineEdit;
class QPlainTextEdit;

namespace kit {

class TextField : public Control
{
public:
    explicit TextField(View *parent = nullptr);
    ~TextField() override;

    QString text() const;
    void setText(const QString &text);
    QString placeholder() const;
    void setPlaceholder(const QString &text);
    void setFont(const QFont &font);
    void setTextColor(const QColor &color);
    void setSecureTextEntry(bool secure);
    void setClearButton(bool shown);
    bool becomeFirstResponder();
    void resignFirstResponder();
    bool isFirstResponder() const;
    // Selects the whole text, so that typing replaces it.
    void selectAll();
    // Return key: answers whether the field should end editing.
    std::function<bool(TextField *)> shouldReturn;
    QLineEdit *editor() const { return m_edit; }

protected:
    void layoutSubviews() override;

private:
    QLineEdit *m_edit;
};

class TextView : public View
{
public:
    explicit TextView(View *parent = nullptr);

    QString text() const;
    void setText(const QString &text);
    QString placeholder() const { return m_placeholder; }
    void setPlaceholder(const QString &text);
    void setFont(const QFont &font);
    void setTextColor(const QColor &color);
    bool isEditable() const;
    void setEditable(bool editable);
    std::function<void(TextView *)> didChange;
    bool becomeFirstResponder();
    void resignFirstResponder();
    QPlainTextEdit *editor() const { return m_edit; }

protected:
    void layoutSubviews() override;

private:
    QPlainTextEdit *m_edit;
    QString m_placeholder;
};

class SearchBar : public View
{
public:
    explicit SearchBar(View *parent = nullptr);

    QString text() const { return m_field->text(); }
    void setText(const QString &text) { m_field->setText(text); }
    void setPlaceholder(const QString &text) { m_field->setPlaceholder(text); }
    void setShowsCancelButton(bool shows);
    TextField *textField() const { return m_field; }
    Button *cancelButton() const { return m_cancel; }

    std::function<void(SearchBar *, const QString &)> textDidChange;
    std::function<void(SearchBar *)> searchButtonClicked;
    std::function<void(SearchBar *)> cancelButtonClicked;
    std::function<void(SearchBar *)> didBeginEditing;

protected:
    void layoutSubviews() override;

private:
    TextField *m_field;
    Button *m_cancel;
    bool m_showsCancel = false;
};

} // namespace kit
