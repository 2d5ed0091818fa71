/*
 * Imports book sources from pasted links in up to two stages and lists earlier imports as rows to
 * run again. loadStr() starts a run and sorts the links into pages and "qbs" files; loadUrls()
 * starts the stage for one kind, and sendWaiting() keeps a limited number of queries out. Replies
 * pass through lpNetWorkDelegateQueryFinish() to collect() or fail(). When the pages are done, the
 * files they named go through the same path, and finishFileStage() merges, stores and reports. The
 * link lists, models and failures belong to one run, and m_run tells its replies from those of an
 * earlier one.
 */
#include "workshop/sync/ConfigSourceModelSyncCon.h"

#include "core/config/LCLocalConfigBase.h"
#include "core/device/LCDeviceInfoManager.h"
#include "ui/toolbox/LCInterfaceTool.h"
#include "engine/query/BookQueryManager.h"
#include "engine/records/BookSourceRecord.h"
#include "engine/source/BookSourceModelManager.h"
#include "platform/foundation/character_set.h"
#include "platform/foundation/notification_center.h"
#include "platform/kit/application/application.h"
#include "platform/kit/controls/controls.h"
#include "platform/kit/controls/gesture.h"
#include "platform/kit/alerts/hud.h"
#include "platform/kit/lists/table_view_cell.h"
#include "platform/kit/controls/text_input.h"
#include "platform/kit/application/window.h"
#include "storage/records/LCRecordManagerV2.h"
#include "ui/bases/AppHost.h"
#include "ui/bases/UiServices.h"
#include "workshop/WorkshopServices.h"

#include <QPlainTextEdit>
#include <QRegularExpression>
#include <QTextDocument>
#include <QUrl>

const QString ConfigSourceModelSyncCon::kHistoryFile = QStringLiteral("configSyncUrl2.plist");

namespace {

const QString kCellId = QStringLiteral("cellId");
const QString kFindLink = QStringLiteral("findQbsLink");
const QString kQueryFile = QStringLiteral("queryQbsFile");
const QString kParserParams = QStringLiteral("parserParams");
const QString kUrl = QStringLiteral("url");
// The number of the import a query belongs to, sent with it and given back in its reply.
const QString kImportRun = QStringLiteral("importRun");
const QString kNotFetched = QString::fromUtf16(u"只获取http与https链接，ftp与file链接不会获取");
const QString kNotFetchedWhy = QString::fromUtf16(u"只获取http(s)链接");
// A failed link in the summary is cut to this many characters (in its middle), its reason
// to kTipWhyChars.
constexpr qsizetype kTipLinkChars = 36;
constexpr qsizetype kTipWhyChars = 18;

QString s(const char16_t *text)
{
    return QString::fromUtf16(text);
}

LCRecordManagerV2 &records()
{
    return *workshop::WorkshopServices::current().records;
}

// The request address is the "url" parameter as it stands.
const QString kAddressScript = QStringLiteral("@js:return params.url;");

// Our own configurations, for a base configuration without them: the page's http(s) links
// that end in "qbs", and a book-source file deciphered and read as JSON.
fnd::Dict defaultConfig(const QString &action)
{
    // The action name has to be in the configuration, because the reply handler reads it back to
    // tell which stage a reply belongs to.
    fnd::Dict config{{QStringLiteral("actionID"), action},
                     {QStringLiteral("parserID"), QStringLiteral("DOM")},
                     {QStringLiteral("validConfig"), QString()},
                     {QStringLiteral("requestInfo"), kAddressScript}};
    if (action == kFindLink) {
        config.set(QStringLiteral("responseFormatType"), QStringLiteral("text"));
        // A link runs up to white space, a quote or an angle bracket, and its last three
        // characters must be "qbs", so one ending in "x.qbs?v=1" is passed over. A page without
        // links gives null from match(), which becomes an empty array.
        config.set(QStringLiteral("JSParser"),
                   QStringLiteral("function functionName(config, params, page) {"
                                  " var links = String(page).match(/https?:\\/\\/[^\\s\"'<>]+/g)"
                                  " || [];"
                                  " return links.filter(function (link) {"
                                  " return link.slice(-3) === 'qbs'; }); }"));
    } else {
        // Deciphering and JSON reading are asked for by these two settings, so the script has only
        // to hand the file on.
        config.set(QStringLiteral("responseDecryptType"), QStringLiteral("encryptType1"));
        config.set(QStringLiteral("responseFormatType"), QStringLiteral("json"));
        config.set(QStringLiteral("JSParser"),
                   QStringLiteral("function functionName(config, params, file) { return file; }"));
    }
    return config;
}

bool isWebLink(const QString &link)
{
    // The scheme is compared in lower case because findUrls() also accepts links written in
    // capitals.
    const QString scheme = QUrl(link).scheme().toLower();
    return scheme == u"http" || scheme == u"https";
}

bool isWebLink(const fnd::Value &link)
{
    return link.isText() && isWebLink(link.text());
}

} // namespace

QStringList ConfigSourceModelSyncCon::findUrls(const QString &text)
{
    // The last character may not be one of ? ! : , . ; so punctuation that ends a sentence stays
    // out of the link: "x.qbs," gives "x.qbs". Characters outside the set, such as Chinese text or
    // a line break, end a link as well.
    static const QRegularExpression pattern(
        QStringLiteral("(https?|ftp|file)://[-A-Za-z0-9+&@#/%?=~_|!:,.;]+[-A-Za-z0-9+&@#/%=~_|]"),
        QRegularExpression::CaseInsensitiveOption);
    QStringList urls;
    for (auto it = pattern.globalMatch(text); it.hasNext();) {
        const QString url = it.next().captured(0);
        // A repeated link is kept once, at its first place, so links are asked for in the order
        // they were written.
        if (!urls.contains(url)) urls.append(url);
    }
    return urls;
}

fnd::Dict ConfigSourceModelSyncCon::mergeByName(const fnd::Array &models)
{
    fnd::Dict merged;
    for (const fnd::Value &model : models) {
        const fnd::Value name = model[QStringLiteral("sourceName")];
        // Entries that are no dictionary or have no text as their name are left out, as they could
        // not be filed under a name.
        if (!model.isDict() || !name.isText()) continue;
        const fnd::Value entered = merged.value(name.text());
        // The latest modification wins, and on a tie the one met first stays. Versions of one
        // source with times 100, 300 and 200 leave the one with 300.
        if (entered.isDict() &&
            booksource::lastModifyTime(entered) >= booksource::lastModifyTime(model))
            continue;
        merged.set(name.text(), model);
    }
    return merged;
}

fnd::Dict ConfigSourceModelSyncCon::syncConfig(const QString &action)
{
    // A configuration from the store goes before the built-in one, which stands in only when the
    // store has no dictionary for the action.
    const fnd::Value configured =
        workshop::WorkshopServices::current().store->dicSourceModelSyncConfig()[action];
    return configured.isDict() ? configured.dict() : defaultConfig(action);
}

ConfigSourceModelSyncCon::~ConfigSourceModelSyncCon()
{
    // The observer holds a bare pointer to this screen, so it has to go before the screen does.
    fnd::NotificationCenter::defaultCenter().removeObservers(this);
    // The loading display usually sits on the key window and not in this screen's view, so it
    // would stay up after the screen is gone.
    if (m_loading) m_loading->hide(false);
    records().saveByFileName(kHistoryFile, QString(), false, true);
}

void ConfigSourceModelSyncCon::viewDidLoad()
{
    LCTableViewControllerBase_Group::viewDidLoad();
    QPointer<ConfigSourceModelSyncCon> self(this);
    tableView()->registerCell(kCellId, [self](const QString &id) {
        auto *cell = new kit::TableViewCell(kit::CellStyle::Default, id);
        cell->textLabel()->setFont(kit::systemFont(15));
        cell->textLabel()->setNumberOfLines(0);
        cell->addGestureRecognizer(
            new kit::LongPressGestureRecognizer([self, cell](kit::GestureRecognizer *g) {
                // The row is looked up at the moment of the press, since a reused cell stands for
                // different rows over time. Acting on Began alone gives one copy per press.
                if (!self || g->state() != kit::GestureRecognizer::Began) return;
                if (const auto path = self->tableView()->indexPathForCell(cell))
                    self->copyRow(path->row);
            }));
        return cell;
    });
}

void ConfigSourceModelSyncCon::viewWillAppear(bool animated)
{
    LCTableViewControllerBase_Group::viewWillAppear(animated);
    // Read at each appearance, and before the table is reloaded, because the rows come from this
    // list.
    readHistory();
    // Header and observer are made once. A second pass would put a new, unfilled input in place of
    // the one in use and check the pasteboard twice on each activation.
    if (m_appeared) {
        tableView()->reloadData();
        return;
    }
    m_appeared = true;
    createHeader();
    // The user may have copied a link in another app, so the pasteboard is checked again when this
    // one becomes active.
    fnd::NotificationCenter::defaultCenter().addObserver(
        QStringLiteral("kitApplicationDidBecomeActive"), this,
        [this](const fnd::Notification &) { checkPasteboard(); });
    setTitle(ui::UiServices::current().config->inSynchronize() ? s(u"同步") : s(u"导入站点"));
}

void ConfigSourceModelSyncCon::viewDidAppear(bool animated)
{
    LCTableViewControllerBase_Group::viewDidAppear(animated);
    checkPasteboard();
}

void ConfigSourceModelSyncCon::createHeader()
{
    const ui::UiServices &services = ui::UiServices::current();
    const double inset = 15;
    const double width = view()->bounds().width();
    const QFont font = kit::systemFont(13);
    auto *header = new kit::View(QRectF(0, 0, width, 200));
    header->setBackgroundColor(view()->backgroundColor());

    auto *label = new kit::Label(header);
    label->setFrame(QRectF(inset + 1, 30, 50, 17));
    label->setFont(font);
    label->setTextColor(QColor::fromRgbF(0.4275, 0.4275, 0.4275));
    label->setText(s(u"网址"));

    auto *button = new kit::Button(kit::Button::Custom, header);
    button->setFrame(QRectF(width - inset - 80, 30, 80, 17));
    // The free left margin keeps the button at the right edge when the width changes.
    button->setAutoresizingMask(kit::FlexibleLeftMargin);
    button->setTitleFont(font);
    button->setTitle(s(u"导入"));
    button->setTitleColor(services.device->barBtnColor().current());
    button->setTitleColor(Qt::gray, kit::StateHighlighted);
    button->setContentHorizontalAlignment(Qt::AlignRight);
    button->addTarget(kit::TouchUpInside,
                      [self = QPointer<ConfigSourceModelSyncCon>(this)](kit::Control *) {
                          if (!self) return;
                          self->m_input->resignFirstResponder();
                          self->loadStr(self->m_input->text());
                      });

    const QColor cellColour = services.device->groupCellBgColor().current();
    // Created before the text view and so behind it: the strip carries the cell colour across the
    // full width, while the text view is inset from the sides.
    auto *strip = new kit::View(QRectF(0, 55, width, 150), header);
    strip->setAutoresizingMask(kit::FlexibleWidth);
    strip->setBackgroundColor(cellColour);
    m_input = new kit::TextView(header);
    m_input->setFrame(QRectF(inset - 5, 55, width - 2 * inset, 150));
    m_input->setAutoresizingMask(kit::FlexibleWidth);
    m_input->setFont(kit::systemFont(15));
    // The text starts in line with the label above it.
    m_input->editor()->document()->setDocumentMargin(6);
    m_input->setBackgroundColor(cellColour);
    const QString placeholder =
        services.config->inSynchronize()
            ? s(u"请输入项目地址")
            : services.config
                  ->getConfig(QStringLiteral("sourceModelSyncPlaceholder"),
                              s(u"输入网址获取站点信息：\n- qbs文件链接(支持多个链接)\n- "
                                u"其他链接会自动搜索以http开头，qbs结尾的链接"))
                  .toString();
    m_input->setPlaceholder(placeholder);
    // A configured address fills the input at the start, and checkPasteboard() then leaves it
    // alone because the input is not empty.
    m_input->setText(
        services.config->getConfig(QStringLiteral("sourceModelSyncUrl"), QString()).toString());
    tableView()->setTableHeaderView(header);
}

void ConfigSourceModelSyncCon::checkPasteboard()
{
    // Only an empty input is filled, so typed text is not overwritten. Looking for "http" covers
    // https as well; other copied text is ignored.
    if (m_input && m_input->text().isEmpty()) {
        const QString pasted = kit::Pasteboard::general().string();
        if (pasted.contains(QStringLiteral("http"))) m_input->setText(pasted);
    }
    if (!ui::UiServices::current().device->networkEnable())
        LCInterfaceTool::sharedInstance().showHudTextDetailView(
            s(u"无网络连接"), s(u"请打开网络或前往‘设置’开启网络访问权限"), view());
}

void ConfigSourceModelSyncCon::readHistory()
{
    const fnd::Value history = records().getRecordsByFileName(kHistoryFile, QString(), 1);
    // The table callbacks index this list, so anything but an array is replaced by an empty one.
    // The table itself is not reloaded here; callers do that or delete the row.
    setArrBaseData(history.isArray() ? history : fnd::Value(fnd::Array()));
}

// All or nothing: two lines with a path each give two paths, but one line that is neither an
// absolute path nor a local file address gives an empty list, and loadStr() then treats the whole
// text as links. Blank lines do not count.
QStringList ConfigSourceModelSyncCon::localFiles(const QString &text)
{
    QStringList paths;
    for (const QString &line : text.split(u'\n', Qt::SkipEmptyParts)) {
        const QString entry = line.trimmed();
        if (entry.isEmpty()) continue;
        const QUrl url(entry);
        if (entry.startsWith(u'/'))
            paths.append(entry);
        else if (url.isLocalFile() && url.toLocalFile().startsWith(u'/'))
            paths.append(url.toLocalFile());
        else
            return {};
    }
    return paths;
}

void ConfigSourceModelSyncCon::loadStr(const QString &text)
{
    // Kept as a member because finishFileStage() files this text in the history once the replies
    // are in.
    m_lastStr = fnd::CharacterSet::whitespaceAndNewlines().trimmed(text);
    // A copied file, or its address: imported as a file handed to the app, whose shell names
    // each path it cannot take (missing, no file, another kind) and why.
    if (const QStringList files = localFiles(m_lastStr); !files.isEmpty()) {
        // Local files start no run and add nothing to the history.
        if (ui::AppHost *host = ui::UiServices::current().host) host->receiveFiles(files);
        return;
    }
    const QStringList urls = findUrls(m_lastStr);
    if (urls.isEmpty()) {
        LCInterfaceTool::sharedInstance().showHudText(s(u"URL错误"), view());
        return;
    }
    // A new import starts over; replies still out for the old one are dropped on arrival.
    ++m_run;
    // m_queried is cleared with the rest, so a link asked for in an earlier import can be fetched
    // again in this one.
    m_waiting.clear();
    m_querying.clear();
    m_queried.clear();
    m_allModels = fnd::Array();
    m_allQbsUrls.clear();
    m_failures.clear();
    if (m_loading) m_loading->hide(false);
    QStringList pages;
    QStringList refused;
    for (const QString &url : urls) {
        if (!isWebLink(url))
            refused.append(url);
        else
            (url.endsWith(QStringLiteral("qbs")) ? m_allQbsUrls : pages).append(url);
    }
    // The pattern also finds "ftp://" and "file://" links, which are never fetched.
    if (!refused.isEmpty()) {
        // Refused links count as failures too, so the closing summary names them beside the links
        // that could not be loaded.
        for (const QString &url : refused)
            m_failures.append({url, kNotFetchedWhy});
        LCInterfaceTool::sharedInstance().showHudText(kNotFetched, refused.join(u'\n'), 3, view(),
                                                      0, 0);
    }
    // Pages go first. File links already given wait in m_allQbsUrls, where collect() adds those
    // found on the pages: one file link and two pages naming three other files make a second stage
    // of four. Without pages the files are loaded at once, and with neither kind loadUrls()
    // returns.
    loadUrls(pages.isEmpty() ? m_allQbsUrls : pages);
}

void ConfigSourceModelSyncCon::loadUrls(const QStringList &urls)
{
    if (urls.isEmpty()) return;
    // The first link decides the stage for the whole list, so pages and files must not be mixed in
    // one call.
    const bool files = urls.first().endsWith(QStringLiteral("qbs"));
    // Kept as a member, as sendWaiting() goes on using it for the links sent after later replies.
    m_stageConfig = syncConfig(files ? kQueryFile : kFindLink);
    for (const QString &url : urls) {
        // m_queried spans both stages, so a link is asked for at most once in a run.
        if (m_queried.contains(url)) continue;
        m_queried.insert(url);
        m_waiting.append(url);
    }
    if (m_waiting.isEmpty()) return;
    LCInterfaceTool &tool = LCInterfaceTool::sharedInstance();
    // The display goes on the key window when there is one, so hiding it is up to this class: at
    // the end of a stage, at a new run and in the destructor.
    kit::View *host = tool.keyWindow() ? static_cast<kit::View *>(tool.keyWindow()) : view();
    if (m_loading) m_loading->hide(false);
    m_loading = kit::Hud::showAdded(host, true);
    m_loading->removeFromSuperViewOnHide = true;
    m_loading->setLabelText(files ? s(u"获取文件...") : s(u"搜索文件..."));
    m_loading->setBackgroundColor(QColor(0, 0, 0, 26));
    sendWaiting();
}

// Tops the queries out up to kInFlight from the waiting links, in their order.
void ConfigSourceModelSyncCon::sendWaiting()
{
    BookQueryManager &engine = *workshop::WorkshopServices::current().engine;
    while (m_querying.size() < kInFlight && !m_waiting.isEmpty()) {
        const QString url = m_waiting.takeFirst();
        // Entered before the query is sent, because a reply for a link that is not in this set is
        // dropped.
        m_querying.insert(url);
        engine.queryConfig(m_stageConfig, fnd::Dict{{QStringLiteral("tryCount"), 2},
                                                    {QStringLiteral("callback_target"),
                                                     LPNetWorkDelegate::targetValue(this, this)},
                                                    {kParserParams, fnd::Dict{{kUrl, url}}},
                                                    {QStringLiteral("cachePolicy"), 1},
                                                    {kImportRun, qint64(m_run)}});
    }
}

void ConfigSourceModelSyncCon::lpNetWorkDelegateQueryFinish(const fnd::Value &response,
                                                            const fnd::Dict &config,
                                                            const fnd::Dict &userInfo)
{
    // Must come first: a reply from an earlier run may carry a link that the present run has out
    // too, and would otherwise be taken for its answer.
    if (userInfo.value(kImportRun).toInt() != qint64(m_run)) return;
    const QString url = userInfo.value(kParserParams)[kUrl].toString();
    // A second reply for the same link finds nothing to remove and ends here, so no link is
    // collected or counted twice.
    if (!m_querying.remove(url)) return;
    const QString action = config.value(QStringLiteral("actionID")).toString();
    // A nil response stands for a failed query, and the engine is asked for the reason. A failure
    // uses up its link like an answer does, so dead links cannot hold the stage open.
    if (response.isNil())
        fail(url, workshop::WorkshopServices::current().engine->getErrorByUserInfo(userInfo));
    else
        collect(url, response, action);
    // Refills the free place before counting. The count takes both sets together, so with ten
    // links the display says 剩余:6 after four replies, however many are out at once.
    sendWaiting();
    const qsizetype left = m_querying.size() + m_waiting.size();
    if (left > 0) {
        if (m_loading) m_loading->setDetailsText(s(u"剩余:%1").arg(left));
        return;
    }
    if (m_loading) m_loading->hide(false);
    // Nothing is out or waiting any more. After the files the run is closed; after the pages the
    // collected file links start the second stage.
    if (action == kQueryFile)
        finishFileStage();
    else
        loadUrls(m_allQbsUrls);
}

void ConfigSourceModelSyncCon::fail(const QString &url, const QString &why)
{
    // Recorded as well as shown, since the message goes away after a short time and the summary
    // lists the failures at the end.
    m_failures.append({url, why});
    // One failure shows at a time: a page of many dead links must not pile them up.
    if (m_failureHud) m_failureHud->hide(false);
    m_failureHud = LCInterfaceTool::sharedInstance().showHudText(why, url, 2, view(), 1000, 0);
}

void ConfigSourceModelSyncCon::collect(const QString &url, const fnd::Value &response,
                                       const QString &action)
{
    if (action == kQueryFile) {
        if (!response.isDict()) {
            fail(url, s(u"不是书源文件"));
            return;
        }
        // The file's own keys are not used: mergeByName() files each model under its sourceName.
        // Appending keeps versions of one source from several files side by side until then.
        for (const auto &[name, model] : response.dict())
            m_allModels.append(model);
    } else if (action == kFindLink && response.isArray()) {
        // Only web links: a page linking "file://" must not make us read local files.
        for (const fnd::Value &link : response.array())
            if (isWebLink(link) && !m_allQbsUrls.contains(link.text()))
                m_allQbsUrls.append(link.text());
    }
}

QString ConfigSourceModelSyncCon::failuresTipText(const QList<QPair<QString, QString>> &failures)
{
    // No failures give an empty text, which leaves the import summary it is added to unchanged.
    if (failures.isEmpty()) return QString();
    // Keeps both ends of a link. With a limit of 36, a link of 50 characters becomes its first 18,
    // the ellipsis and its last 17, which is 36 again.
    const auto cut = [](const QString &text, qsizetype most) {
        return text.size() > most ? text.left(most / 2) + u'…' + text.right(most - most / 2 - 1)
                                  : text;
    };
    QString text = s(u"\n失败(%1个):\n").arg(failures.size());
    // Only the first kTipFailures are written out, while the number in the heading counts them
    // all; a closing ellipsis shows that some were left out.
    for (const auto &[url, why] : failures.mid(0, kTipFailures)) {
        const QString reason = why.size() > kTipWhyChars ? why.left(kTipWhyChars - 1) + u'…' : why;
        text += QStringLiteral("%1（%2）\n").arg(cut(url, kTipLinkChars), reason);
    }
    if (failures.size() > kTipFailures) text += QStringLiteral("…\n");
    return text;
}

void ConfigSourceModelSyncCon::finishFileStage()
{
    // The text goes into the history at the end of the file stage even if some of its links
    // failed, so it can be run again from its row. A hidden screen skips the reload and catches up
    // in viewWillAppear().
    if (!m_lastStr.isEmpty()) {
        records().addRecordWithContent(QString(), m_lastStr, kHistoryFile, QString(), true);
        readHistory();
        if (viewVisible()) tableView()->reloadData();
    }
    // Merged before storing, so the store is given one model per name, the newest among all files
    // of this run.
    const fnd::Dict merged = mergeByName(m_allModels);
    m_allModels = fnd::Array();
    BookSourceModelManager::ImportLists lists;
    // Fills the lists that the summary below is written from, so it has to run before the alert.
    // The failures added there come from both stages and include the refused links.
    workshop::WorkshopServices::current().store->addModels(merged, false, false, true, false, false,
                                                           &lists);
    LCInterfaceTool::sharedInstance().showAlert(
        s(u"同步提示"), BookSourceModelManager::importTipText(lists) + failuresTipText(m_failures));
}

kit::TableViewCell *
ConfigSourceModelSyncCon::tableViewCellForRowAtIndexPath(kit::TableView *table,
                                                         const kit::IndexPath &path)
{
    kit::TableViewCell *cell = table->dequeueReusableCell(kCellId, path);
    // A record's key is the text that was imported, which may run over several lines; the label is
    // set up without a line limit for that.
    cell->textLabel()->setText(arrBaseData().at(path.row)[kRecordKeyKey].toString());
    return cell;
}

void ConfigSourceModelSyncCon::tableViewDidSelectRowAtIndexPath(kit::TableView *table,
                                                                const kit::IndexPath &path)
{
    // A tap runs the old import again straight from the record; the text in the input is neither
    // used nor changed.
    const QString key = arrBaseData().at(path.row)[kRecordKeyKey].toString();
    table->deselectRowAtIndexPath(path, true);
    loadStr(key);
}

std::vector<kit::TableViewRowAction>
ConfigSourceModelSyncCon::tableViewEditActionsForRowAtIndexPath(kit::TableView *,
                                                                const kit::IndexPath &)
{
    QPointer<ConfigSourceModelSyncCon> self(this);
    return {kit::TableViewRowAction::deletion([self](const kit::IndexPath &path) {
        if (self) self->deleteRow(path.row);
    })};
}

void ConfigSourceModelSyncCon::deleteRow(int row)
{
    // Copied out first, because the list it comes from is replaced by readHistory() below.
    const fnd::Value record = arrBaseData().at(row);
    if (!record.isDict()) return;
    records().removeRecordByRecord(record, kHistoryFile, QString());
    // The list must be read anew before the row is deleted, so that the table finds one row fewer
    // when it asks for the count.
    readHistory();
    tableView()->deleteRowsAtIndexPaths({kit::IndexPath{0, row}}, kit::RowAnimation::Automatic);
}

void ConfigSourceModelSyncCon::copyRow(int row)
{
    // Copies the full text of the import, which loadStr() accepts again when pasted.
    kit::Pasteboard::general().setString(arrBaseData().at(row)[kRecordKeyKey].toString());
    LCInterfaceTool::sharedInstance().showHudText(s(u"已复制"), view());
}

void ConfigSourceModelSyncCon::scrollViewWillBeginDragging(kit::ScrollView *)
{
    // Dragging the list takes the focus from the input. The input exists only after createHeader()
    // has run at the first appearance, hence the test.
    if (m_input) m_input->resignFirstResponder();
}
