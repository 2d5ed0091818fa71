// The book-source list's search, typed letter by letter over 5,000 sources: each key
// regroups the names (filter, pinned and type sections) as the list does on every change
// of the search text, against a QSortFilterProxyModel filtering the same names.

#include "ratio_main.h"

#include "workshop/list/ConfigSourceListBase.h"

#include <QSortFilterProxyModel>
#include <QStringListModel>

namespace {

struct Store
{
    QStringList names;
    fnd::Dict models;
};

const Store &store()
{
    static const Store s = [] {
        Store made;
        const char *types[] = {"text", "comic", "audio", "video"};
        for (int i = 0; i < 5000; ++i) {
            const QString name = QStringLiteral("source%1").arg(i);
            fnd::Dict model{{"sourceName", name},
                            {"sourceUrl", QStringLiteral("https://site%1.example").arg(i)},
                            {"sourceType", QString::fromLatin1(types[i % 4])},
                            {"enable", true},
                            {"weight", 5}};
            if (i % 50 == 0) model.set("toTop", QStringLiteral("%1").arg(i));
            made.names.append(name);
            made.models.set(name, model);
        }
        return made;
    }();
    return s;
}

const QString kTyped = QStringLiteral("site42");

void BM_SourceListSearch(benchmark::State &state)
{
    const QStringList types{"text", "comic", "audio", "video"};
    for (auto _ : state) {
        for (qsizetype n = 1; n <= kTyped.size(); ++n) {
            ConfigSourceListBase::Filter filter{0, {}, kTyped.left(n)};
            fnd::Value sections =
                ConfigSourceListBase::groupSources(store().names, store().models, types, filter);
            benchmark::DoNotOptimize(sections);
        }
    }
}
BENCHMARK(BM_SourceListSearch)->Unit(benchmark::kMillisecond);

void BM_ProxyModelSearch(benchmark::State &state)
{
    // The proxy filters the text a row would be searched by: name and host.
    QStringList rows;
    for (const QString &name : store().names)
        rows.append(name + u' ' + store().models.value(name)["sourceUrl"].toString());
    QStringListModel model(rows);
    QSortFilterProxyModel proxy;
    proxy.setSourceModel(&model);
    proxy.setFilterCaseSensitivity(Qt::CaseSensitive);
    for (auto _ : state) {
        for (qsizetype n = 1; n <= kTyped.size(); ++n) {
            proxy.setFilterFixedString(kTyped.left(n));
            benchmark::DoNotOptimize(proxy.rowCount());
        }
        proxy.setFilterFixedString(QString());
    }
}
BENCHMARK(BM_ProxyModelSearch)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    return benchsupport::runWithRatios(argc, argv,
                                       {{"BM_SourceListSearch", "BM_ProxyModelSearch"}});
}
