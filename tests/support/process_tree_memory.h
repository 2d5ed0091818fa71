#pragma once
// The memory of this process and of every process it started (the web engine's helpers), as
// the kernel counts it, for tests and benchmarks of memory that lies partly outside the process.

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QStringList>

#include <map>

namespace testsupport {

// A process's proportional share of resident memory in KiB (pages shared with others counted
// in part), from /proc, so that the libraries every web process maps count once in a sum.
inline qint64 residentKiB(const QString &pid)
{
    QFile f(QStringLiteral("/proc/%1/smaps_rollup").arg(pid));
    if (!f.open(QIODevice::ReadOnly)) return 0;
    for (const QByteArray &line : f.readAll().split('\n')) {
        if (line.startsWith("Pss:")) return line.mid(4).trimmed().split(' ').value(0).toLongLong();
    }
    return 0;
}

// This process and every process below it; processes, when given, counts them.
inline qint64 treeResidentKiB(int *processes = nullptr)
{
    std::multimap<QString, QString> children;
    for (const QString &pid : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
        QFile f(QStringLiteral("/proc/%1/stat").arg(pid));
        if (!f.open(QIODevice::ReadOnly)) continue;
        const QByteArray stat = f.readAll();
        const QList<QByteArray> fields = stat.mid(stat.lastIndexOf(')') + 2).split(' ');
        if (fields.size() > 1) children.emplace(QString::fromLatin1(fields[1]), pid);
    }
    qint64 total = 0;
    QStringList todo{QString::number(QCoreApplication::applicationPid())};
    while (!todo.isEmpty()) {
        const QString pid = todo.takeLast();
        total += residentKiB(pid);
        if (processes) ++*processes;
        auto [from, to] = children.equal_range(pid);
        for (auto it = from; it != to; ++it)
            todo.append(it->second);
    }
    return total;
}

} // namespace testsupport
