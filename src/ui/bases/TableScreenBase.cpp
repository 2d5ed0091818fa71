/*
 * Builds a table inside the screen's view and answers its data source and delegate calls with
 * defaults that subclasses can override. The table exists only after viewDidLoad, which is why
 * outside callers go through tableView(). Rows come from arrBaseData in the shared screen core,
 * and section titles from the configuration under the run-time class name.
 */
#include "ui/bases/TableScreenBase.h"

#include "core/device/LCDeviceInfoManager.h"
#include "platform/kit/application/device_profile.h"
#include "ui/bases/CellClasses.h"
#include "ui/bases/ContentInsets.h"
#include "ui/bases/UiServices.h"

namespace ui {

kit::TableView *TableScreenBase::tableView()
{
    // Called for its effect: asking for the view loads it, and viewDidLoad then creates m_table,
    // which is null until that point.
    view();
    return m_table;
}

void TableScreenBase::viewDidLoad()
{
    LCScreenBase<kit::ViewController>::viewDidLoad();
    m_table = new kit::TableView(view()->bounds(), m_style, view());
    m_table->setAutoresizingMask(kit::FlexibleWidth | kit::FlexibleHeight);
    m_table->setDataSource(this);
    m_table->setDelegate(this);
    // A grouped table keeps its own background.
    if (m_style != kit::TableStyle::Grouped) {
        const QColor background = UiServices::current().device->backGroundColor().current();
        view()->setBackgroundColor(background);
        m_table->setBackgroundColor(background);
    }
    // The cell class is read only here, so it has to be set before the view loads. Without a class
    // or a factory for it, nothing is registered under "cellId" and the subclass must do it.
    if (!cellClass().isEmpty()) {
        if (TableCellFactory factory = tableCellFactory(cellClass()))
            m_table->registerCell(QStringLiteral("cellId"), factory);
    }
}

void TableScreenBase::viewWillAppear(bool animated)
{
    LCScreenBase<kit::ViewController>::viewWillAppear(animated);
    adjustContentInsets(this, m_table);
}

void TableScreenBase::viewWillLayoutSubviews()
{
    LCScreenBase<kit::ViewController>::viewWillLayoutSubviews();
    adjustContentInsets(this, m_table);
}

int TableScreenBase::tableViewNumberOfRowsInSection(kit::TableView *, int)
{
    const fnd::Value &data = arrBaseData();
    // The same count answers for every section; data that is no array gives 0 rows.
    return data.isArray() ? int(data.array().size()) : 0;
}

kit::TableViewCell *TableScreenBase::tableViewCellForRowAtIndexPath(kit::TableView *table,
                                                                    const kit::IndexPath &path)
{
    return table->dequeueReusableCell(QStringLiteral("cellId"), path);
}

QString TableScreenBase::tableViewTitleForHeaderInSection(kit::TableView *, int section)
{
    // metaObject() names the most derived class that has Q_OBJECT. A subclass without the macro
    // gets the titles of its nearest ancestor that has it.
    return ScreenBaseCore::sectionTitle(QString::fromLatin1(metaObject()->className()), section,
                                        true)
        .value_or(QString());
}

QString TableScreenBase::tableViewTitleForFooterInSection(kit::TableView *, int section)
{
    return ScreenBaseCore::sectionTitle(QString::fromLatin1(metaObject()->className()), section,
                                        false)
        .value_or(QString());
}

} // namespace ui
