/*
 * Shows a value as editable text and turns the text back into a typed value when the user goes
 * back. The owner sets the value, key information and code flag first; viewDidLoad then renders
 * the value and keeps that rendering in m_originText. onBackEvent compares the edited text with
 * it, parses and validates a changed one, stores the result in m_value, tells the delegate and
 * pops the screen. Keyboard notifications and layout passes meet in viewWillLayoutSubviews, which
 * sizes the text view.
 */
#include "ui/keyvalue/LCKeyValueEditConBase.h"

#include "core/toolbox/LCCommonTool.h"
#include "ui/toolbox/LCInterfaceTool.h"
#include "platform/foundation/json.h"
#include "platform/foundation/notification_center.h"
#include "platform/kit/application/device_profile.h"
#include "platform/kit/navigation/navigation_controller.h"
#include "platform/kit/controls/text_input.h"
#include "ui/bases/BackBarButton.h"
#include "ui/keyvalue/KeyValueRow.h"
#include "ui/widgets/LCRmdBarItem.h"

#include <QPlainTextEdit>
#include <QRegularExpression>

#include <cmath>

namespace {

QString s(const char *text)
{
    return QString::fromUtf8(text);
}

// The platform's boolean reading of a text: after white space, signs and zeros, a leading
// Y, T or non-zero digit is true.
bool textBool(const QString &text)
{
    // Traced: " -007" loses the blank, the sign and both zeros and stops at 7, so it is true;
    // "0.5" stops at the point and is false.
    qsizetype i = 0;
    while (i < text.size() && text.at(i).isSpace())
        ++i;
    while (i < text.size() && (text.at(i) == u'+' || text.at(i) == u'-'))
        ++i;
    while (i < text.size() && text.at(i) == u'0')
        ++i;
    if (i >= text.size()) return false;
    const QChar c = text.at(i);
    return c == u'Y' || c == u'y' || c == u'T' || c == u't' || (c >= u'1' && c <= u'9');
}

// The last character class takes a character of its own, so at least two must follow the slashes:
// "ab" is enough there, "a" alone is not.
const QRegularExpression &urlPattern()
{
    static const QRegularExpression re(
        s("(https?|ftp|file)://[-A-Za-z0-9+&@#/%?=~_|!:,.;]+[-A-Za-z0-9+&@#/%=~_|]"));
    return re;
}

} // namespace

LCKeyValueEditConBase::~LCKeyValueEditConBase()
{
    // The observer added in viewDidLoad captures this, so it has to go before the object does.
    fnd::NotificationCenter::defaultCenter().removeObservers(this);
}

void LCKeyValueEditConBase::viewDidLoad()
{
    LCViewControllerBase::viewDidLoad();
    m_textView = new kit::TextView(view());
    m_textView->setFrame(QRectF(QPointF(0, 0), kit::DeviceProfile::current().size));
    m_textView->setAutoresizingMask(kit::FlexibleWidth | kit::FlexibleHeight);
    m_textView->setTextColor(QColor::fromRgbF(0.345136f, 0.37259f, 0.415732f));
    m_textView->setFont(kit::systemFont(20));
    if (m_codeText) {
        QFont code(s("monospace"));
        code.setStyleHint(QFont::Monospace);
        code.setFixedPitch(true);
        code.setPixelSize(15);
        m_textView->setFont(code);
        m_textView->editor()->setLineWrapMode(QPlainTextEdit::NoWrap);
        m_textView->editor()->setInputMethodHints(Qt::ImhNoAutoUppercase | Qt::ImhNoPredictiveText |
                                                  Qt::ImhPreferLatin);
    }
    // onBackEvent measures changes against this string, so it must be the same one the text view
    // is given.
    m_originText = parserValueToString();
    m_textView->setText(m_originText);
    navigationItem()->setLeftBarButtonItem(ui::backBarButton([this] { onBackEvent(); }));
    fnd::NotificationCenter::defaultCenter().addObserver(
        s("kitKeyboardWillShow"), this,
        [this](const fnd::Notification &n) { handleKeyBoardNotification(n.userInfo); });
    const QString placeholder = KeyValueRow::keyValue_placeHolder(m_keyInfo);
    if (!placeholder.isNull()) {
        m_textView->setPlaceholder(placeholder);
        const fnd::Dict help{
            {"cf_title", s("帮助")},
            {"cf_controller_class", s("LCTextViewController")},
            {"cf_controller_param", fnd::Dict{{"editable", false}, {"text", placeholder}}}};
        setRightBarButtons(LCRmdBarItem::barItemWithRmdInfo(help, this));
    }
}

void LCKeyValueEditConBase::handleKeyBoardNotification(const fnd::Dict &userInfo)
{
    // Entry 3 of the frame is used as its height, and is kept because later layout passes need it
    // too.
    m_keyboardHeight = std::max(0.0, userInfo.value(s("frame")).at(3).toDouble());
    viewWillLayoutSubviews();
}

double LCKeyValueEditConBase::textTop() const
{
    kit::NavigationController *nav = navigationController();
    if (!nav || nav->isNavigationBarHidden() || !nav->navigationBar()->isTranslucent() ||
        !viewIfLoaded())
        return 0;
    const double viewTop = viewIfLoaded()->frame().top();
    // With the bar's bottom at 64, a view starting at 0 gives 64, and one that already starts at
    // 64 gives 0.
    return std::max(0.0, nav->navigationBar()->frame().bottom() - viewTop);
}

void LCKeyValueEditConBase::viewWillLayoutSubviews()
{
    LCViewControllerBase::viewWillLayoutSubviews();
    // A layout pass may come before viewDidLoad has made the text view.
    if (!m_textView) return;
    const QRectF bounds = view()->bounds();
    const double top = textTop();
    // Bounds 800 high, a keyboard of 300 and a top of 64 leave 436 for the text; the lower limit
    // of 0 keeps the height from going negative.
    m_textView->setFrame(
        QRectF(0, top, bounds.width(), std::max(0.0, bounds.height() - m_keyboardHeight - top)));
}

QString LCKeyValueEditConBase::parserValueToString() const
{
    if (m_value.isNil()) return {};
    QString text;
    const fnd::Value type = m_keyInfo[s("kv_valueType")];
    if (m_value.isText())
        text = m_value.text();
    else if (m_value.isNumber())
        text = m_value.description();
    else if (m_value.isArray() || m_value.isDict() || type == fnd::Value(s("NSDictionary")) ||
             type == fnd::Value(s("NSArray")))
        text = fnd::json::writeText(m_value);
    // Reached with a null text when no branch above applied or the chosen one gave none.
    if (text.isNull()) text = m_value.description();
    return text.trimmed();
}

fnd::Value LCKeyValueEditConBase::parserStringToObject(const QString &text,
                                                       QString *backValueType) const
{
    if (text.isNull()) return {};
    QString type = m_keyInfo[s("kv_valueType")].toString();
    // Without a declared type, the kind of the value being edited decides, so a number is parsed
    // as a number again. Anything else is kept as text, and backValueType is then left untouched.
    if (type.isEmpty()) {
        if (m_value.isNumber())
            type = s("NSNumber");
        else if (m_value.isArray())
            type = s("NSArray");
        else if (m_value.isDict())
            type = s("NSDictionary");
        else
            return text.trimmed();
    }
    if (backValueType) *backValueType = type;
    if (type == u"BOOL") return textBool(text);
    if (type == u"NSNumber") {
        bool ok = false;
        const double number = text.trimmed().toDouble(&ok);
        if (ok && std::isfinite(number)) return number;
        return {};
    }
    if (type == u"URL")
        return urlPattern().match(text).hasMatch() ? fnd::Value(text) : fnd::Value();
    if (type == u"NSDictionary" || type == u"NSArray") {
        // Valid JSON of the wrong kind is refused as well: "[1]" under NSDictionary gives nil.
        const fnd::Value parsed = fnd::json::parse(text);
        if ((type == u"NSDictionary" && parsed.isDict()) ||
            (type == u"NSArray" && parsed.isArray()))
            return parsed;
        return {};
    }
    if (type == u"NSString") return text.trimmed();
    // A type name not handled above gives nil, which onBackEvent reports as a format error.
    return {};
}

void LCKeyValueEditConBase::onBackEvent()
{
    QString text = m_textView ? m_textView->text().trimmed() : QString();
    // Null stands for a cleared value from here on: it parses to nil without counting as a format
    // error, so only the validator decides whether the key may go without a value.
    if (text.isEmpty())
        text = QString();
    else
        text = LCCommonTool::replaceQuotationMarksToEn(text);
    const bool unchanged = text.isNull() ? m_originText.isEmpty() : text == m_originText;
    if (unchanged) {
        leave();
        return;
    }
    QString type = s("");
    const fnd::Value value = parserStringToObject(text, &type);
    std::optional<QString> error;
    if (value.isNil() && !text.isNull())
        error = s("格式错误:%1").arg(type);
    else
        error = KeyValueRow::keyValue_canUseValueBackError(value, m_keyInfo);
    if (!error) {
        // The value is stored before the delegate is told, because the delegate reads it through
        // value().
        m_value = value;
        if (auto *delegate = dynamic_cast<LCKeyValueEditConDelegate *>(m_delegate.data()))
            delegate->lcKeyValueEditConDelegateChange(this);
        leave();
        return;
    }
    // The alert's handler may run after the editor is gone, so it holds only a weak pointer. The
    // button for going on has no handler and leaves the text as it is.
    QPointer<LCKeyValueEditConBase> self(this);
    LCInterfaceTool::sharedInstance().showAlert(this, *error, s("点击不保存将直接返回上一级"),
                                                s("不保存"), s("继续编辑"),
                                                [self](kit::AlertAction *) {
                                                    if (self) self->leave();
                                                },
                                                {});
}

void LCKeyValueEditConBase::leave()
{
    if (kit::NavigationController *nav = navigationController()) nav->popViewController(true);
}
