/*
 * Builds the message for a failed load from a reason, looked up by error code, and the engine's
 * own name in brackets.
 */
#include "platform/web/load_failure.h"

namespace web {

namespace {

struct Reason
{
    int code;
    const char16_t *text;
};

// The engine's network errors a person meets most, by code.
constexpr Reason kReasons[] = {
    {-2, u"网页加载出错"},
    {-3, u"网页加载被中止"},
    {-6, u"找不到该文件"},
    {-7, u"连接超时"},
    {-10, u"没有访问权限"},
    {-20, u"该地址被拦截"},
    {-21, u"网络已切换，请重试"},
    {-100, u"服务器断开了连接"},
    {-101, u"连接被重置"},
    {-102, u"服务器拒绝了连接"},
    {-104, u"无法连接到服务器"},
    {-105, u"找不到该网站的服务器"},
    {-106, u"没有网络连接"},
    {-107, u"安全连接失败"},
    {-109, u"无法访问该地址"},
    {-118, u"连接超时"},
    {-130, u"无法连接到代理服务器"},
    {-137, u"域名解析失败"},
    {-310, u"网页重定向次数过多"},
    {-312, u"该端口不允许访问"},
    {-324, u"服务器没有返回任何数据"},
};

} // namespace

QString loadFailureText(int code, const QString &engineText, bool certificate)
{
    // The certificate errors are numbered from -200 to -299.
    QString reason = certificate || (code <= -200 && code > -300)
                         ? QStringLiteral("网站的安全证书有问题")
                         : QStringLiteral("网页无法打开");
    // A certificate failure keeps its reason whatever the code; otherwise a table entry replaces
    // the general text.
    if (!certificate) {
        for (const Reason &r : kReasons) {
            if (r.code == code) reason = QString::fromUtf16(r.text);
        }
    }
    // A blank engine text falls back to the number, as in "错误码 -105".
    const QString name = engineText.trimmed().isEmpty() ? QStringLiteral("错误码 %1").arg(code)
                                                        : engineText.trimmed();
    // Both values go in through one arg call, so a "%1" inside the engine's text is not replaced
    // in turn.
    return QStringLiteral("%1（%2）").arg(reason, name);
}

} // namespace web
