#include "platform/kit/controls/text_input.h"

#include "platform/kit/application/application.h"
#include "platform/kit/views/image.h"

#include <QEvent>
#include <QLineEdit>
#include <QLocale>
#include <QPlainTextEdit>

namespace kit {

namespace {

// Follows focus of an editor: editing begins and ends, and the keyboard notices go out.
class FocusWatcher : public QObject
{
public:
    FocusWatcher(QObject *parent, std::function<void(bool)> changed)
        : QObject(parent), m_changed(std::move(changed))
    {
    }
    // An editor that goes while it has focus (its screen or window closed) sees no focus
    // out once its watcher is gone: the keyboard goes with it, or it would stay "up" and
    // the next editor to take focus would not bring it up for its screen.
    ~FocusWatcher() override
    {
        if (m_focused) Application::shared().keyboardWillHide();
    }

protected:
    bool eventFilter(QObject *, QEvent *e) override
    {
        if (e->type() == QEvent::FocusIn) {
            m_focused = true;
            Application::shared().keyboardWillShow();
            m_changed(true);
        } else if (e->type() == QEvent::FocusOut) {
            m_focused = false;
            Application::shared().keyboardWillHide();
            m_changed(false);
        }
        return false;
    }

private:
    std::function<void(bool)> m_changed;
    bool m_focused = false;
};

QString editorStyle()
{
    return QStringLiteral("border: none; background: transparent;");
}

} // namespace

// ---- TextField

TextField::TextField(View *parent) : Control(parent), m_edit(new QLineEdit(this))
{
    m_edit->setStyleSheet(editorStyle());
    m_edit->setFont(systemFont(17));
    m_edit->setFrame(false);
    m_edit->show();
    QObject::connect(m_edit, &QLineEdit::textEdited, [this] { sendActions(EditingChanged); });
    QObject::connect(m_edit, &QLineEdit::returnPressed, [this] {
        if (!shouldReturn || shouldReturn(this)) {
            sendActions(EditingDidEndOnExit);
            resignFirstResponder();
        }
    });
    m_edit->installEventFilter(new FocusWatcher(
        this, [this](bool in) { sendActions(in ? EditingDidBegin : EditingDidEnd); }));
    setSize(QSizeF(200, 34));
}

TextField::~TextField()
{
    // The editor loses focus while the widget part goes away; by then the field cannot
    // report it, so the focus watcher goes first.
    const QObjectList kids = children(); // a copy: deleting changes the list
    for (QObject *child : kids) {
        if (auto *watcher = dynamic_cast<FocusWatcher *>(child)) delete watcher;
    }
}

QString TextField::text() const
{
    return m_edit->text();
}

void TextField::setText(const QString &text)
{
    m_edit->setText(text);
}

QString TextField::placeholder() const
{
    return m_edit->placeholderText();
}

void TextField::setPlaceholder(const QString &text)
{
    m_edit->setPlaceholderText(text);
}

void TextField::setFont(const QFont &font)
{
    m_edit->setFont(font);
}

void TextField::setTextColor(const QColor &color)
{
    QPalette pal = m_edit->palette();
    pal.setColor(QPalette::Text, color);
    m_edit->setPalette(pal);
}

void TextField::setSecureTextEntry(bool secure)
{
    m_edit->setEchoMode(secure ? QLineEdit::Password : QLineEdit::Normal);
}

void TextField::setClearButton(bool shown)
{
    m_edit->setClearButtonEnabled(shown);
}

bool TextField::becomeFirstResponder()
{
    m_edit->setFocus(Qt::OtherFocusReason);
    return true;
}

void TextField::selectAll()
{
    m_edit->selectAll();
}

void TextField::resignFirstResponder()
{
    m_edit->clearFocus();
}

bool TextField::isFirstResponder() const
{
    return m_edit->hasFocus();
}

void TextField::layoutSubviews()
{
    m_edit->setGeometry(pixelRect(bounds().adjusted(6, 0, -6, 0)));
}

// ---- TextView

TextView::TextView(View *parent) : View(parent), m_edit(new QPlainTextEdit(this))
{
    m_edit->setStyleSheet(
        QStringLiteral("QPlainTextEdit { border: none; background: transparent; }"));
    m_edit->setFont(systemFont(17));
    m_edit->show();
    QObject::connect(m_edit, &QPlainTextEdit::textChanged, [this] {
        if (didChange) didChange(this);
    });
    m_edit->installEventFilter(new FocusWatcher(this, [](bool) {}));
}

QString TextView::text() const
{
    return m_edit->toPlainText();
}

void TextView::setText(const QString &text)
{
    m_edit->setPlainText(text);
}

void TextView::setPlaceholder(const QString &text)
{
    m_placeholder = text;
    m_edit->setPlaceholderText(text);
}

void TextView::setFont(const QFont &font)
{
    m_edit->setFont(font);
}

void TextView::setTextColor(const QColor &color)
{
    QPalette pal = m_edit->palette();
    pal.setColor(QPalette::Text, color);
    m_edit->setPalette(pal);
}

bool TextView::isEditable() const
{
    return !m_edit->isReadOnly();
}

void TextView::setEditable(bool editable)
{
    m_edit->setReadOnly(!editable);
}

bool TextView::becomeFirstResponder()
{
    m_edit->setFocus(Qt::OtherFocusReason);
    return true;
}

void TextView::resignFirstResponder()
{
    m_edit->clearFocus();
}

void TextView::layoutSubviews()
{
    // The text keeps clear of the view's edges as a phone's text view does (8 points above
    // and below, 5 at the sides), so a full-screen editor's text does not touch the bar.
    const QRectF r = bounds();
    const bool roomy = r.width() > 10 && r.height() > 16;
    m_edit->setGeometry(pixelRect(roomy ? r.adjusted(5, 8, -5, -8) : r));
}

// ---- SearchBar

SearchBar::SearchBar(View *parent)
    : View(parent), m_field(new TextField(this)), m_cancel(new Button(Button::System, this))
{
    setSize(QSizeF(320, 56));
    m_field->setBackgroundColor(QColor(118, 118, 128, 30));
    m_field->setCornerRadius(10);
    m_field->setClearButton(true);
    m_cancel->setTitle(QLocale().language() == QLocale::Chinese ? QStringLiteral("取消")
                                                                : QStringLiteral("Cancel"));
    m_cancel->setTitleFont(systemFont(17));
    m_cancel->setHidden(true);
    m_field->addTarget(EditingChanged, [this](Control *) {
        if (textDidChange) textDidChange(this, text());
    });
    m_field->addTarget(EditingDidBegin, [this](Control *) {
        if (didBeginEditing) didBeginEditing(this);
    });
    m_field->shouldReturn = [this](TextField *) {
        if (searchButtonClicked) searchButtonClicked(this);
        return true;
    };
    m_cancel->addTarget(TouchUpInside, [this](Control *) {
        if (cancelButtonClicked) cancelButtonClicked(this);
    });
}

void SearchBar::setShowsCancelButton(bool shows)
{
    m_showsCancel = shows;
    m_cancel->setHidden(!shows);
    setNeedsLayout();
}

void SearchBar::layoutSubviews()
{
    const QRectF b = bounds();
    const double cancelWidth = m_showsCancel ? m_cancel->sizeThatFits().width() + 16 : 0;
    m_field->setFrame(QRectF(8, (b.height() - 36) / 2, b.width() - 16 - cancelWidth, 36));
    m_cancel->setFrame(QRectF(b.width() - cancelWidth, 0, cancelWidth - 8, b.height()));
}

} // namespace kit
