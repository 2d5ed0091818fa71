// Filtering a 20,000-chapter catalogue by a two-character word and rebuilding the visible
// rows (the catalogue screen's filter over its row records, then the kit table reloaded and
// laid out in a phone-sized window) against a plain QString::contains loop over the same
// titles. Prints the ratio of times; the goal is 2.0 or less.

#include "discovery/detail/CatalogCon.h"
#include "platform/kit/views/animation.h"
#include "platform/kit/lists/table_view.h"
#include "platform/kit/lists/table_view_cell.h"
#include "platform/kit/application/window.h"
#include "ratio_main.h"

#include <QApplication>

namespace {

constexpr int kChapters = 20000;
const QString kWord = QStringLiteral("12");

QString chapterTitle(int i)
{
    static const QString digits = QStringLiteral("零一二三四五六七八九");
    QString number;
    for (const QChar c : QString::number(i + 1))
        number += digits.at(c.digitValue());
    return QStringLiteral("第%1章 风起青萍之末，浪成微澜之间").arg(number);
}

// The catalogue screen's rows and their titles, as it builds them from the chapter list.
fnd::Array catalogueRows(QStringList *titles)
{
    fnd::Array rows;
    for (int i = 0; i < kChapters; ++i) {
        const QString title = QStringLiteral("%1. %2").arg(i + 1).arg(chapterTitle(i));
        rows.append(fnd::Dict{{"index", i},
                              {"title", title},
                              {"value", fnd::Dict{{"title", chapterTitle(i)},
                                                  {"url", QStringLiteral("/c/%1").arg(i)}}}});
        titles->append(title);
    }
    return rows;
}

class Rows final : public kit::TableViewDataSource
{
public:
    int tableViewNumberOfRowsInSection(kit::TableView *, int) override { return int(shown.size()); }
    kit::TableViewCell *tableViewCellForRowAtIndexPath(kit::TableView *table,
                                                       const kit::IndexPath &path) override
    {
        kit::TableViewCell *cell =
            table->dequeueReusableCellWithIdentifier(QStringLiteral("cellId"));
        if (!cell) cell = new kit::TableViewCell(kit::CellStyle::Value1, QStringLiteral("cellId"));
        cell->textLabel()->setText(shown.at(path.row)["title"].toString());
        return cell;
    }
    fnd::Array shown;
};

void BM_CatalogueFilter(benchmark::State &state)
{
    QStringList titles;
    const fnd::Array rows = catalogueRows(&titles);
    kit::Window window(kit::DeviceProfile::phone());
    auto *table = new kit::TableView(QRectF(0, 0, 390, 844));
    Rows source;
    table->setDataSource(&source);
    window.addSubview(table);
    window.makeKeyAndVisible();
    for (auto _ : state) {
        source.shown = CatalogCon::filterRows(rows, titles, kWord);
        table->reloadData();
        table->layoutIfNeeded();
        benchmark::DoNotOptimize(source.shown.size());
    }
    table->setDataSource(nullptr);
}

void BM_PlainContains(benchmark::State &state)
{
    QStringList titles;
    for (int i = 0; i < kChapters; ++i)
        titles.append(QStringLiteral("%1. %2").arg(i + 1).arg(chapterTitle(i)));
    for (auto _ : state) {
        QStringList found;
        for (const QString &t : titles) {
            if (t.contains(kWord)) found.append(t);
        }
        benchmark::DoNotOptimize(found.size());
    }
}

} // namespace

BENCHMARK(BM_CatalogueFilter)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlainContains)->Unit(benchmark::kMillisecond);

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    kit::setAnimationsEnabled(false);
    return benchsupport::runWithRatios(argc, argv, {{"BM_CatalogueFilter", "BM_PlainContains"}});
}
