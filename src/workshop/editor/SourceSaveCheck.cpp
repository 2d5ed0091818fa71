/*
 * Decides whether an edited source may be stored, stopping at the first rule it breaks. Required
 * fields come first, then the characters of a new name, the reserved prefixes, a clash with
 * another source and last the weight cap.
 */
#include "workshop/editor/SourceSaveCheck.h"

#include <QChar>

namespace workshop {

namespace {

QString s(const char16_t *text)
{
    return QString::fromUtf16(text);
}

bool isEmptyValue(const fnd::Value &v)
{
    return v.isNothing() || v.toString().isEmpty();
}

} // namespace

bool isSourceNameCharacter(char32_t c)
{
    // This is the one separator let through; a tab or an ideographic space falls to the default
    // and is refused.
    if (c == U' ') return true;
    switch (QChar::category(c)) {
    case QChar::Mark_NonSpacing:
    case QChar::Mark_SpacingCombining:
    case QChar::Mark_Enclosing:
    case QChar::Number_DecimalDigit:
    case QChar::Number_Letter:
    case QChar::Number_Other:
    case QChar::Letter_Uppercase:
    case QChar::Letter_Lowercase:
    case QChar::Letter_Titlecase:
    case QChar::Letter_Modifier:
    case QChar::Letter_Other:
        return !QChar::isNonCharacter(c);
    default:
        return false;
    }
}

QString sourceSaveRefusal(const SourceSaveInput &in)
{
    const QString name = in.working[QStringLiteral("sourceName")].toString();
    if (isEmptyValue(in.working[QStringLiteral("sourceUrl")]) || name.isEmpty() ||
        isEmptyValue(in.working[QStringLiteral("weight")]))
        return s(u"名称、首页、权重不能为空");

    const bool known = in.models.contains(name);
    // Saving "A" under its own name is the same source; renaming it to a stored "B", or creating
    // another "A", is a clash and is refused below.
    const bool sameSource = known && !in.isCreateNew && name == in.storedName;
    if (!sameSource) {
        for (char32_t c : name.toUcs4())
            if (!isSourceNameCharacter(c)) return s(u"名称不能用标点符号和特殊字符");
    }
    for (const char *prefix : {"dynSource", "localSource"}) {
        if (name.startsWith(QLatin1String(prefix)))
            return s(u"名称不能用%1/%2")
                .arg(QStringLiteral("dynSource"), QStringLiteral("localSource"));
    }
    // A stored name is settled here, so the cap below meets only names new to the store: with a
    // cap of 100, weight 100 passes and 101 is refused.
    if (known) {
        if (!sameSource) return s(u"名称已存在，请重新修改");
        return {};
    }
    if (!in.weightMax.isNothing() &&
        in.working[QStringLiteral("weight")].toInt() > in.weightMax.toInt())
        return s(u"权重不能大于:%1\n如确实有需要，请联系开发者获取权限").arg(in.weightMax.toInt());
    return {};
}

} // namespace workshop
