/*
 * Keeps a generated id and a chosen nickname, each read from the user defaults on first use and
 * then served from memory. A nickname goes from the alert to the check and, if accepted, to the
 * store and a notification; a refused one leads back to a new alert. The check compares the entry
 * with its filtered form, so the filter also defines which characters are forbidden.
 */
#include "ui/user/LCUserInfoManager.h"

#include "core/toolbox/LCCommonTool.h"
#include "ui/toolbox/LCInterfaceTool.h"
#include "platform/foundation/notification_center.h"
#include "platform/foundation/user_defaults.h"
#include "platform/kit/alerts/alert_controller.h"
#include "platform/kit/controls/text_input.h"

#include <QPointer>
#include <QTextBoundaryFinder>

namespace {
const QString kUserId = QStringLiteral("lc_userId");
const QString kNickName = QStringLiteral("lc_nickName");
// Trimmed from both ends of a nickname.
const QString kTrimmed =
    QStringLiteral("@/／：；（）¥「」＂、[]{}#%-*+=_\\|~＜＞$€^•'@#$%^&*()_+'\"");

// The first character of a grapheme decides for all of it. U+1F600 and U+2605 are dropped, while
// Han characters stay, including those from U+20000 up.
bool isDropped(const QString &sequence)
{
    const QChar first = sequence.at(0);
    if (first.isHighSurrogate() && sequence.size() > 1 && sequence.at(1).isLowSurrogate()) {
        const char32_t code = QChar::surrogateToUcs4(first, sequence.at(1));
        return code >= 0x1D000 && code <= 0x1F77F;
    }
    return first.unicode() >= 0x2100 && first.unicode() <= 0x26FF;
}
} // namespace

LCUserInfoManager &LCUserInfoManager::sharedInstance()
{
    static LCUserInfoManager manager(fnd::UserDefaults::standard());
    return manager;
}

LCUserInfoManager::LCUserInfoManager(fnd::UserDefaults &defaults) : m_defaults(defaults) {}

QString LCUserInfoManager::lcUserId()
{
    if (!m_userId.isEmpty()) return m_userId;
    m_userId = m_defaults.string(kUserId);
    if (m_userId.isEmpty()) {
        LCCommonTool &tool = LCCommonTool::sharedInstance();
        // If hashing gives no value, an empty text is kept, which the checks above treat as no id,
        // so the next call tries again.
        m_userId = tool.getMd5String(tool.getLastestTimeStampStr()).value_or(QString());
        m_defaults.set(kUserId, m_userId);
    }
    return m_userId;
}

QString LCUserInfoManager::lcNickName()
{
    // The flag records the read, not the name, so a user without a nickname does not cause a
    // lookup on each call.
    if (!m_nickNameRead) {
        m_nickNameRead = true;
        if (m_defaults.contains(kNickName)) m_nickName = m_defaults.string(kNickName);
    }
    return m_nickName;
}

void LCUserInfoManager::setLcNickName(const QString &name)
{
    m_nickName = name;
    m_nickNameRead = true;
    m_defaults.set(kNickName, name);
}

QString LCUserInfoManager::removeEmojiAndSpecialCharacters(const QString &text)
{
    qsizetype begin = 0;
    qsizetype end = text.size();
    // Trimming touches the ends only: "#Tom_1#" becomes "Tom_1" with its inner underscore kept.
    while (begin < end && kTrimmed.contains(text.at(begin)))
        ++begin;
    while (end > begin && kTrimmed.contains(text.at(end - 1)))
        --end;
    const QString rest = text.mid(begin, end - begin);
    QString out;
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, rest);
    qsizetype from = 0;
    while (from < rest.size()) {
        qsizetype to = finder.toNextBoundary();
        // The finder returns -1 when no boundary is left; taking the rest then keeps the loop
        // moving forward.
        if (to <= from) to = rest.size();
        const QString sequence = rest.mid(from, to - from);
        if (!isDropped(sequence)) out += sequence;
        from = to;
    }
    return out;
}

QString LCUserInfoManager::nickNameRefusal(const QString &entry)
{
    const QString trimmed = entry.trimmed();
    // A shorter result means something was removed, so "Tom_" is refused while "To_m" passes.
    if (removeEmojiAndSpecialCharacters(trimmed).size() < trimmed.size())
        return QStringLiteral("不能包含特殊字符");
    // Lengths count UTF-16 units. Inside this branch the size is 0, 1 or above 10, so the
    // comparison with 3 just tells short from long.
    if (trimmed.size() < 2 || trimmed.size() > 10)
        return QStringLiteral("昵称%1了")
            .arg(trimmed.size() < 3 ? QStringLiteral("太短") : QStringLiteral("太长"));
    return {};
}

void LCUserInfoManager::showCreateNickNameAlert()
{
    LCInterfaceTool &tool = LCInterfaceTool::sharedInstance();
    kit::ViewController *top = tool.topViewController();
    if (!top) return;
    auto *alert = new kit::AlertController(QStringLiteral("请输入昵称"),
                                           QStringLiteral("昵称为2到10个字符，设置后不可更改。"),
                                           kit::AlertController::Alert);
    alert->addTextField(
        [](kit::TextField *field) { field->setPlaceholder(QStringLiteral("建议使用拼音或汉字")); });
    QPointer<kit::AlertController> guard(alert);
    alert->addAction(new kit::AlertAction(QStringLiteral("取消"), kit::AlertAction::Cancel, {}));
    alert->addAction(new kit::AlertAction(
        QStringLiteral("保存"), kit::AlertAction::Default, [this, guard](kit::AlertAction *) {
            // If the alert is gone or has no field, the entry is null, which is refused as too
            // short and asks again.
            const auto fields = guard ? guard->textFields() : std::vector<kit::TextField *>();
            saveNickName(fields.empty() || !fields.front() ? QString() : fields.front()->text());
        }));
    top->presentViewController(alert, true);
}

void LCUserInfoManager::saveNickName(const QString &entry)
{
    const QString refusal = nickNameRefusal(entry);
    if (!refusal.isNull()) {
        LCInterfaceTool::sharedInstance().showHudText(refusal, QString(), 1.0f, nullptr, 40, 0);
        showCreateNickNameAlert();
        return;
    }
    setLcNickName(entry.trimmed());
    // Posted after storing, so a listener that asks for the nickname gets the new one.
    fnd::NotificationCenter::defaultCenter().post(QStringLiteral("dNotify_CreateNickName"));
}
