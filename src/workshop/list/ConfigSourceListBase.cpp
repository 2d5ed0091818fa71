/*
 * Turns the store's records into a sectioned list of names and keeps it current while the user
 * searches, filters and pins. Data flows in two stages: filteredRows applies the enable and action
 * filters and fixes each row's section, then sectionsOf applies the search text and deals the
 * names out. getGroupData keeps the result of the first stage between calls, so typing repeats
 * only the second. The table callbacks read the grouped names held by the base class, while
 * records are fetched from the store by name. Pinning commits to the store first and then moves
 * the single row by hand.
 */
#include "workshop/list/ConfigSourceListBase.h"

#include "core/device/LCDeviceInfoManager.h"
#include "core/config/LCLocalConfigBase.h"
#include "core/toolbox/LCCommonTool.h"
#include "engine/records/BookSourceRecord.h"
#include "engine/records/QueryRecords.h"
#include "engine/source/BookSourceModelManager.h"
#include "platform/foundation/notification_center.h"
#include "ui/bases/UiServices.h"
#include "workshop/WorkshopServices.h"

#include <algorithm>
#include <tuple>

namespace {

const QString kUpdatedNotify = QStringLiteral("dNotifyName_UpdateBookSourceModelList");
const QString kToTop = QStringLiteral("toTop");

// A group action holds a collection of configurations, so being non-empty is enough to offer it;
// the entries themselves are not examined. Another action must hold a configuration that
// QueryConfig accepts.
bool offersAction(const fnd::Value &model, const QString &action)
{
    const fnd::Value value = model[action];
    if (booksource::isConfigGroupAction(action)) {
        if (value.isDict()) return !value.dict().isEmpty();
        return value.isArray() && !value.array().isEmpty();
    }
    return QueryConfig::existConfig(value);
}

// The texts a search looks in: the name and description, and unless the source is locked (a
// locked source keeps its rules to itself) its help and host.
QStringList searchedTexts(const QString &name, const fnd::Dict &model)
{
    static const QString desc = QStringLiteral("desc"), password = QStringLiteral("password"),
                         help = QStringLiteral("help"), host = QStringLiteral("sourceUrl");
    QStringList texts{name, model.value(desc).toString()};
    if (!model.contains(password))
        texts << model.value(help).toString() << model.value(host).toString();
    return texts;
}

// The source types in section order with their titles.
std::pair<QStringList, QStringList> sourceTypesOf(BookSourceModelManager &store)
{
    // Both lists grow together, so one index serves a type and its title. Entries without a value
    // and repeated types are skipped, since a second copy would make a section that indexOf never
    // reaches.
    QStringList types, titles;
    const fnd::Value list =
        store.dicSourceModelKeyInfo()[QStringLiteral("sourceType")][QStringLiteral("kv_valueList")];
    if (list.isArray())
        for (const fnd::Value &entry : list.array())
            if (const QString type = entry[QStringLiteral("kv_value")].toString();
                !type.isEmpty() && !types.contains(type)) {
                types.append(type);
                const QString title = entry[QStringLiteral("kv_title")].toString();
                titles.append(title.isEmpty() ? type : title);
            }
    // Without usable key information the list falls back to four built-in types, so sources of
    // these types still have a section to go to.
    if (types.isEmpty()) {
        types = {QStringLiteral("text"), QStringLiteral("comic"), QStringLiteral("audio"),
                 QStringLiteral("video")};
        titles = {QStringLiteral("文字"), QStringLiteral("漫画"), QStringLiteral("音频"),
                  QStringLiteral("视频")};
    }
    return {types, titles};
}

} // namespace

ConfigSourceListBase::~ConfigSourceListBase()
{
    // Edits made on this screen are already in the store's memory; this one write puts them in its
    // file, and a visit that changed nothing writes nothing.
    if (m_changedSource) workshop::WorkshopServices::current().store->save();
}

bool ConfigSourceListBase::isUsable(const fnd::Value &model)
{
    return booksource::isEnabled(model) && booksource::weight(model) > 0;
}

// Nil comes back only when there are no names at all. When the filters drop every name the result
// is still an array, with each section empty.
fnd::Value ConfigSourceListBase::groupSources(const QStringList &sortedNames,
                                              const fnd::Dict &models, const QStringList &types,
                                              const Filter &filter)
{
    if (sortedNames.isEmpty()) return fnd::Value();
    return sectionsOf(filteredRows(sortedNames, models, types, filter), types.size(),
                      filter.searchText);
}

std::vector<ConfigSourceListBase::Row>
ConfigSourceListBase::filteredRows(const QStringList &sortedNames, const fnd::Dict &models,
                                   const QStringList &types, const Filter &filter)
{
    std::vector<Row> rows;
    rows.reserve(size_t(sortedNames.size()));
    for (const QString &name : sortedNames) {
        const fnd::Value model = models.value(name);
        // Filter 1 keeps rows whose usability is true, and a higher value keeps those where it is
        // false. With filter 2, a source of weight 0 stays and an enabled one of weight 5 is
        // skipped.
        if (filter.enableFilter >= 1 && isUsable(model) != (filter.enableFilter == 1)) continue;
        if (!filter.actionType.isEmpty() && !offersAction(model, filter.actionType)) continue;
        const fnd::Dict record = model.isDict() ? model.dict() : fnd::Dict();
        int section = 0;
        // The presence of the pin key outranks the type. Otherwise the section is the type's index
        // plus one: with types text, comic, audio and video, a comic source has index 1 and goes
        // to section 2. A type not listed gives -1, and sectionsOf leaves that row out.
        if (!record.contains(kToTop)) {
            const qsizetype type =
                types.indexOf(BookSourceModelManager::sourceTypeBySourceModel(model));
            section = type >= 0 ? int(type) + 1 : -1;
        }
        rows.push_back({name, searchedTexts(name, record), section});
    }
    return rows;
}

fnd::Value ConfigSourceListBase::sectionsOf(const std::vector<Row> &rows, qsizetype typeCount,
                                            const QString &searchText)
{
    // One section more than there are types, for the pinned rows. Empty sections are kept in the
    // result, because callers turn a section number back into a type by subtracting one.
    std::vector<fnd::Array> sections(size_t(typeCount + 1));
    for (const Row &row : rows) {
        if (row.section < 0) continue;
        // One text containing the search string is enough. The comparison is case-sensitive, and
        // the rows keep the order they came in, so the weight sorting survives.
        if (!searchText.isEmpty() &&
            std::none_of(row.searched.begin(), row.searched.end(),
                         [&](const QString &text) { return text.contains(searchText); }))
            continue;
        sections[size_t(row.section)].append(row.name);
    }
    fnd::Array grouped;
    for (const fnd::Array &section : sections)
        grouped.append(section);
    return grouped;
}

void ConfigSourceListBase::viewDidLoad()
{
    LCTableViewControllerBase_Group::viewDidLoad();
    tableView()->sectionIndexColor = QColor(Qt::gray);
    fnd::NotificationCenter::defaultCenter().addObserver(
        kUpdatedNotify, &m_observers, [this](const fnd::Notification &) { reloadData(); });
    m_searchBar = new kit::SearchBar;
    m_searchBar->setFrame(QRectF(0, 0, view()->bounds().width(), 44));
    m_searchBar->setPlaceholder(QStringLiteral("搜索名称或网址"));
    m_searchBar->setBackgroundColor(ui::UiServices::current().device->backGroundColor().current());
    m_searchBar->textDidChange = [this](kit::SearchBar *, const QString &) { reloadData(); };
    placeSearchBar(m_searchBar);
    // The types are read once, when the screen loads. Section numbers, titles and the kept rows
    // all rest on this order.
    std::tie(m_arrSourceType, m_sourceTypeTitles) =
        sourceTypesOf(*workshop::WorkshopServices::current().store);
}

void ConfigSourceListBase::placeSearchBar(kit::SearchBar *bar)
{
    tableView()->setTableHeaderView(bar);
}

// The first stage runs again only when the store has published other records or the enable or
// action filter has changed. Search text is left out of that test because it is applied afresh on
// each call.
fnd::Value ConfigSourceListBase::getGroupData() const
{
    BookSourceModelManager &store = *workshop::WorkshopServices::current().store;
    const Filter filter{m_enableFilter, m_actionType,
                        m_searchBar ? m_searchBar->text() : QString()};
    const BookSourceModelManager::Snapshot records = store.snapshot();
    if (records->isEmpty()) return fnd::Value();
    // Records are compared by pointer, not by content. Holding the old snapshot in m_rowsOf keeps
    // its address from being reused, so an equal pointer really means the same records.
    if (records != m_rowsOf || filter.enableFilter != m_rowsFilter.enableFilter ||
        filter.actionType != m_rowsFilter.actionType) {
        m_rows = filteredRows(store.getSortedSourceNamesByWeightWithNames(records->keys()),
                              *records, m_arrSourceType, filter);
        m_rowsOf = records;
        m_rowsFilter = filter;
    }
    return sectionsOf(m_rows, m_arrSourceType.size(), filter.searchText);
}

// The new names must be in place before the table reloads, since its callbacks read them to count
// sections and rows.
void ConfigSourceListBase::reloadData()
{
    setArrBaseData(getGroupData());
    tableView()->reloadData();
}

QString ConfigSourceListBase::nameAt(const kit::IndexPath &path) const
{
    auto *self = const_cast<ConfigSourceListBase *>(this);
    return self->arrBaseData().at(path.section).at(path.row).toString();
}

fnd::Value ConfigSourceListBase::modelAt(const kit::IndexPath &path) const
{
    return workshop::WorkshopServices::current().store->dicModelList().value(nameAt(path));
}

// Nil data, as getGroupData gives for an empty store, counts as no sections.
int ConfigSourceListBase::numberOfSectionsInTableView(kit::TableView *)
{
    return arrBaseData().isArray() ? int(arrBaseData().array().size()) : 0;
}

int ConfigSourceListBase::tableViewNumberOfRowsInSection(kit::TableView *, int section)
{
    return int(arrBaseData().at(section).array().size());
}

QString ConfigSourceListBase::tableViewTitleForHeaderInSection(kit::TableView *table, int section)
{
    if (tableViewNumberOfRowsInSection(table, section) == 0) return {};
    if (section == 0) return QStringLiteral("置顶");
    // Section 0 belongs to the pinned rows, so the first type's title, at index 0, stands over
    // section 1.
    return m_sourceTypeTitles.value(section - 1);
}

double ConfigSourceListBase::tableViewHeightForHeaderInSection(kit::TableView *table, int section)
{
    return tableViewNumberOfRowsInSection(table, section) == 0 ? 0 : kit::kAutomaticDimension;
}

double ConfigSourceListBase::tableViewHeightForFooterInSection(kit::TableView *table, int section)
{
    return tableViewNumberOfRowsInSection(table, section) == 0 ? 0 : kit::kAutomaticDimension;
}

QStringList ConfigSourceListBase::sectionIndexTitlesForTableView(kit::TableView *table)
{
    if (ui::UiServices::current().config->inSynchronize()) return {};
    if (m_searchBar && !m_searchBar->text().isEmpty()) return {};
    // An empty list (no sources, or none the filter keeps) has nothing to jump to.
    bool rows = false;
    for (int section = 0; section < numberOfSectionsInTableView(table) && !rows; ++section)
        rows = tableViewNumberOfRowsInSection(table, section) > 0;
    if (!rows) return {};
    // The 24 entries form groups of four, one group per section, with the letter second in its
    // group and a bar as the last entry between letters. The letters are fixed and follow the
    // order of the built-in types.
    QStringList titles(24);
    titles[1] = QStringLiteral("顶");
    for (int i : {3, 7, 11, 15})
        titles[i] = QStringLiteral("|");
    titles[5] = QStringLiteral("文");
    titles[9] = QStringLiteral("图");
    titles[13] = QStringLiteral("音");
    titles[17] = QStringLiteral("视");
    return titles;
}

int ConfigSourceListBase::tableViewSectionForSectionIndexTitleAtIndex(kit::TableView *,
                                                                      const QString &, int index)
{
    // Undoes that grouping: the mark at 9 gives 9 / 4 = 2, the comic section, and the blank tail
    // from 20 on stays with section 4. The result is then held to the last section present, or to
    // 0 when there are none.
    const int section = index < 20 ? index / 4 : 4;
    return std::min(section, std::max(0, numberOfSectionsInTableView(nullptr) - 1));
}

std::vector<kit::TableViewRowAction>
ConfigSourceListBase::tableViewEditActionsForRowAtIndexPath(kit::TableView *,
                                                            const kit::IndexPath &path)
{
    return {pinAction(path)};
}

kit::TableViewRowAction ConfigSourceListBase::pinAction(const kit::IndexPath &path)
{
    const bool pinned = modelAt(path).isDict() && modelAt(path).dict().contains(kToTop);
    kit::TableViewRowAction action;
    action.style = kit::TableViewRowAction::Normal;
    action.title = pinned ? QStringLiteral("取消置顶") : QStringLiteral("置顶");
    // The title is fixed when the action is built, but the handler works on the path it is called
    // with and reads the pin state again.
    action.handler = [this](const kit::IndexPath &at) { togglePin(at); };
    return action;
}

// Works on the list as shown, without calling reloadData, so the change appears as one animated
// row. A row whose source no longer has a record in the store is left alone.
void ConfigSourceListBase::togglePin(const kit::IndexPath &path)
{
    BookSourceModelManager &store = *workshop::WorkshopServices::current().store;
    const QString name = nameAt(path);
    fnd::Value model = store.dicModelList().value(name);
    if (!model.isDict()) return;
    // The record in the store is shared with its readers, so the change is made on a deep copy,
    // which setModel then puts in its place.
    fnd::Dict record = model.dict().deepCopy();
    const bool pinning = !record.contains(kToTop);
    if (pinning)
        record.set(kToTop, LCCommonTool::sharedInstance().getLastestTimeStampStr());
    else
        record.remove(kToTop);
    // This has to come before getGroupData below, which finds the unpinned row's new place from
    // the records the store now holds.
    store.setModel(name, record);
    setChangedSource();

    std::optional<kit::IndexPath> to;
    if (pinning) {
        to = kit::IndexPath{0, 0};
    } else {
        // An audio source at type index 2 returns to section 3. An unlisted type gives 1 + -1 = 0,
        // which the test below takes as having no section to return to.
        const int section =
            1 +
            int(m_arrSourceType.indexOf(BookSourceModelManager::sourceTypeBySourceModel(record)));
        const fnd::Value fresh = getGroupData();
        if (section > 0) {
            // The fresh grouping is only searched for the row's position and does not replace the
            // shown data. If the filters or the search text no longer keep the source, no position
            // is found.
            const fnd::Array rows = fresh.at(section).array();
            for (qsizetype row = 0; row < rows.size(); ++row)
                if (rows.at(row).toString() == name) to = kit::IndexPath{section, int(row)};
        }
    }
    // These arrays share their contents with the shown data, so removing and inserting here edits
    // what the table callbacks read. That must be done before the table is told of the deletion or
    // move, or its row counts would not agree.
    fnd::Array sections = arrBaseData().array();
    fnd::Array from = sections.at(path.section).array();
    from.removeAt(path.row);
    // With no place left in the list, the row just disappears; the source itself stays in the
    // store.
    if (!to) {
        tableView()->deleteRowsAtIndexPaths({path}, kit::RowAnimation::Automatic);
        return;
    }
    fnd::Array into = sections.at(to->section).array();
    into.insert(std::min<qsizetype>(to->row, into.size()), name);
    tableView()->moveRowAtIndexPath(path, *to);
    // The moved row shows its new state (a subclass marks pinned rows).
    tableView()->reloadRowsAtIndexPaths({*to}, kit::RowAnimation::None);
}

// Takes the name out of the shown data through the shared array. Neither the table nor the store
// is told, so the caller has to do both as needed.
void ConfigSourceListBase::removeNameAt(const kit::IndexPath &path)
{
    fnd::Array section = arrBaseData().at(path.section).array();
    section.removeAt(path.row);
}

void ConfigSourceListBase::scrollViewWillBeginDragging(kit::ScrollView *)
{
    // Dragging the list ends text entry, but the search text stays and goes on narrowing the rows.
    if (m_searchBar && m_searchBar->textField()->isFirstResponder())
        m_searchBar->textField()->resignFirstResponder();
}
