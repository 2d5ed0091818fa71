/*
 * Keeps header fields as one flat list and answers lookups by scanning it, so repeated names
 * survive and order is kept. The joined forms build on each other: toDict() calls value(), which
 * joins what values() collects. The rest turns a status code into its failure text and a request's
 * method into its name.
 */
#include "platform/net/http_types.h"

namespace net {

void Headers::append(const QString &name, const QString &value)
{
    m_fields.append({name, value});
}

void Headers::set(const QString &name, const QString &value)
{
    for (qsizetype i = 0; i < m_fields.size(); ++i) {
        if (m_fields[i].first.compare(name, Qt::CaseInsensitive) != 0) continue;
        m_fields[i].second = value;
        // Later fields of the same name go; the first keeps its place.
        for (qsizetype j = m_fields.size() - 1; j > i; --j) {
            // Walking from the end keeps the indexes still to be visited valid after a removal,
            // and stopping above i spares the field just rewritten. With A, B, a and i = 0, index
            // 2 goes and A, B remain.
            if (m_fields[j].first.compare(name, Qt::CaseInsensitive) == 0) m_fields.removeAt(j);
        }
        return;
    }
    append(name, value);
}

void Headers::remove(const QString &name)
{
    m_fields.removeIf(
        [&](const Field &f) { return f.first.compare(name, Qt::CaseInsensitive) == 0; });
}

bool Headers::contains(const QString &name) const
{
    for (const Field &f : m_fields) {
        if (f.first.compare(name, Qt::CaseInsensitive) == 0) return true;
    }
    return false;
}

QStringList Headers::values(const QString &name) const
{
    QStringList out;
    for (const Field &f : m_fields) {
        if (f.first.compare(name, Qt::CaseInsensitive) == 0) out.append(f.second);
    }
    return out;
}

QString Headers::value(const QString &name) const
{
    // An absent name and a field with an empty value both give an empty string here; contains()
    // tells them apart.
    return values(name).join(QStringLiteral(", "));
}

fnd::Dict Headers::toDict() const
{
    fnd::Dict out;
    QStringList seen;
    for (const Field &f : m_fields) {
        bool known = false;
        for (const QString &s : seen)
            known = known || s.compare(f.first, Qt::CaseInsensitive) == 0;
        if (known) continue;
        seen.append(f.first);
        // value() already gathers the later fields of this name, so the name's first occurrence is
        // enough.
        out.set(f.first, value(f.first));
    }
    return out;
}

QString statusErrorText(int status)
{
    return QStringLiteral("请求失败：服务器返回状态码 %1").arg(status);
}

QString Request::methodName() const
{
    switch (method) {
    case Method::Get:
        return QStringLiteral("GET");
    case Method::Post:
        return QStringLiteral("POST");
    case Method::Put:
        return QStringLiteral("PUT");
    case Method::Delete:
        return QStringLiteral("DELETE");
    case Method::Propfind:
        return QStringLiteral("PROPFIND");
    case Method::Mkcol:
        return QStringLiteral("MKCOL");
    case Method::Move:
        return QStringLiteral("MOVE");
    }
    // Reached only when method holds a number outside the enum.
    return QStringLiteral("GET");
}

} // namespace net
