#include "platform/kit/application/pickers.h"

#include "platform/foundation/inbox.h"
#include "platform/kit/alerts/alert_controller.h"
#include "platform/kit/application/application.h"
#include "platform/kit/controls/controls.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileIconProvider>
#include <QFileSystemModel>
#include <QHeaderView>
#include <QIdentityProxyModel>
#include <QLineEdit>
#include <QFileInfo>
#include <QLibraryInfo>
#include <QLocale>
#include <QPointer>
#include <QStandardPaths>
#include <QStringDecoder>
#include <QTranslator>
#include <QTreeView>

#include <iterator>

namespace kit {

namespace {

// Qt's own file dialogs speak the app's language: its Chinese translation, loaded before the
// first dialog (the app's every other word is Chinese, whatever the desktop's language).
void loadDialogTranslation()
{
    static bool loaded = false;
    if (loaded || !QCoreApplication::instance()) return;
    loaded = true;
    auto *translator = new QTranslator(QCoreApplication::instance());
    if (translator->load(QLocale(QLocale::Chinese, QLocale::China), QStringLiteral("qtbase"),
                         QStringLiteral("_"), QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        QCoreApplication::installTranslator(translator);
    else
        delete translator;
}

// The kinds of the type column in Chinese: Qt's translation lacks them ("Folder").
class ChineseKinds final : public QFileIconProvider
{
public:
    QString type(const QFileInfo &info) const override
    {
        if (info.isRoot()) return QStringLiteral("驱动器");
        if (info.isDir()) return QStringLiteral("文件夹");
        if (info.suffix().isEmpty()) return QStringLiteral("文件");
        return QStringLiteral("%1 文件").arg(info.suffix());
    }
};

// A file's size as the app writes sizes: bytes ("字节") under a kilobyte, else KB, MB or GB
// of 1024 with one decimal. The file model writes "KiB".
QString sizeText(qint64 bytes)
{
    if (bytes < 1024) return QStringLiteral("%1 字节").arg(bytes);
    const char *const units[] = {"KB", "MB", "GB", "TB"};
    double value = double(bytes) / 1024;
    size_t unit = 0;
    for (; value >= 1024 && unit + 1 < std::size(units); ++unit)
        value /= 1024;
    return QStringLiteral("%1 %2").arg(QString::number(value, 'f', 1), QLatin1String(units[unit]));
}

// The sizes and dates of the list as the app writes them, whatever the desktop's language:
// the file model writes them in the system's.
class ChineseColumns final : public QIdentityProxyModel
{
public:
    using QIdentityProxyModel::QIdentityProxyModel;
    static constexpr int kSizeColumn = 1;
    static constexpr int kDateColumn = 3;

    QVariant data(const QModelIndex &index, int role) const override
    {
        auto *files = qobject_cast<QFileSystemModel *>(sourceModel());
        if (role != Qt::DisplayRole || !files) return QIdentityProxyModel::data(index, role);
        const QModelIndex file = mapToSource(index);
        if (index.column() == kSizeColumn && !files->isDir(file))
            return sizeText(files->size(file));
        if (index.column() != kDateColumn) return QIdentityProxyModel::data(index, role);
        const QDateTime changed = files->lastModified(file);
        return changed.isValid() ? QLocale(QLocale::Chinese, QLocale::China)
                                       .toString(changed, QStringLiteral("yyyy年M月d日 HH:mm"))
                                 : QString();
    }
};

// A file dialog of the app's: Qt's own, in Chinese, embedded in the host view.
QFileDialog *chineseDialog(View *host)
{
    loadDialogTranslation();
    static ChineseKinds *kinds = new ChineseKinds;
    auto *d = new QFileDialog(host);
    d->setWindowFlags(Qt::Widget);
    d->setOption(QFileDialog::DontUseNativeDialog);
    d->setIconProvider(kinds);
    d->setProxyModel(new ChineseColumns(d));
    // The dates are wider than the column Qt gives them.
    if (auto *list = d->findChild<QTreeView *>(QStringLiteral("treeView")))
        list->header()->setSectionResizeMode(ChineseColumns::kDateColumn,
                                             QHeaderView::ResizeToContents);
    return d;
}

// Typing goes to the file name at once, as in any open panel.
void focusFileName(QFileDialog *dialog)
{
    if (!dialog) return;
    if (auto *name = dialog->findChild<QLineEdit *>(QStringLiteral("fileNameEdit")))
        name->setFocus(Qt::OtherFocusReason);
}

QFileDialog *embeddedDialog(View *host, const QStringList &filters, bool many)
{
    QFileDialog *d = chineseDialog(host);
    d->setOption(QFileDialog::ReadOnly);
    d->setFileMode(many ? QFileDialog::ExistingFiles : QFileDialog::ExistingFile);
    d->setDirectory(QStandardPaths::writableLocation(QStandardPaths::PicturesLocation));
    if (!filters.isEmpty()) d->setNameFilters(filters);
    d->show();
    return d;
}

} // namespace

// ---- Image picker

bool ImagePickerController::isSourceTypeAvailable(qint64 type)
{
    return type == PhotoLibrary || type == SavedPhotosAlbum;
}

ImagePickerController::ImagePickerController(qint64 sourceType, QObject *parent)
    : ViewController(parent), m_type(sourceType)
{
}

void ImagePickerController::loadView()
{
    ViewController::loadView();
    view()->setBackgroundColor(Qt::white);
    m_dialog = embeddedDialog(
        view(), {QStringLiteral("Images (*.png *.jpg *.jpeg *.webp *.gif *.bmp)")}, false);
    QObject::connect(m_dialog, &QFileDialog::fileSelected, [this](const QString &p) { choose(p); });
    QObject::connect(m_dialog, &QFileDialog::rejected, [this] { cancel(); });
}

void ImagePickerController::layoutChildViews()
{
    if (m_dialog) m_dialog->setGeometry(view()->rect());
}

void ImagePickerController::viewDidAppear(bool animated)
{
    ViewController::viewDidAppear(animated);
    focusFileName(m_dialog);
}

void ImagePickerController::choose(const QString &path)
{
    // Only a regular file of a size the app loads is copied, and only the copy is read.
    const fnd::inbox::Copy copy = fnd::inbox::copy(path, {1, kMaxPictureBytes});
    const QImage image = copy.path.isEmpty() ? QImage() : QImage(copy.path);
    if (image.isNull()) {
        fnd::inbox::remove(copy.path);
        refuse(path, copy.fault == fnd::inbox::Fault::None
                         ? QStringLiteral("不是可以打开的图片")
                         : fnd::inbox::faultText(copy.fault, copy.size, {1, kMaxPictureBytes},
                                                 QStringLiteral("图片")));
        return;
    }
    fnd::Dict info;
    info.set(QStringLiteral("path"), copy.path);
    if (delegate) delegate->imagePickerDidFinish(this, image, info);
}

void ImagePickerController::refuse(const QString &path, const QString &why)
{
    // As any open panel does with a file it cannot take: it says why and stays open for
    // another choice.
    const QString name = QFileInfo(path).fileName();
    auto *alert = new AlertController(
        QStringLiteral("无法使用这张图片"),
        QStringLiteral("“%1”%2").arg(name.isEmpty() ? path : name, why), AlertController::Alert);
    QPointer<ImagePickerController> self(this);
    // Its one action is the cancel action, so Escape closes it as well as Return and a click.
    alert->addAction(
        new AlertAction(QStringLiteral("确定"), AlertAction::Cancel, [self](AlertAction *) {
            if (!self || !self->m_dialog) return;
            self->m_dialog->show();
            focusFileName(self->m_dialog);
        }));
    presentViewController(alert, true);
}

void ImagePickerController::cancel()
{
    if (delegate)
        delegate->imagePickerDidCancel(this);
    else
        dismissViewController(true);
}

// ---- Document picker

DocumentPickerController::DocumentPickerController(const QStringList &filters, QObject *parent)
    : ViewController(parent), m_filters(filters)
{
}

void DocumentPickerController::loadView()
{
    ViewController::loadView();
    view()->setBackgroundColor(Qt::white);
    m_dialog = embeddedDialog(view(), m_filters, allowsMultipleSelection);
    QObject::connect(m_dialog, &QFileDialog::filesSelected,
                     [this](const QStringList &p) { choose(p); });
    QObject::connect(m_dialog, &QFileDialog::rejected, [this] { cancel(); });
}

void DocumentPickerController::layoutChildViews()
{
    if (m_dialog) m_dialog->setGeometry(view()->rect());
}

void DocumentPickerController::viewDidAppear(bool animated)
{
    ViewController::viewDidAppear(animated);
    focusFileName(m_dialog);
}

void DocumentPickerController::choose(const QStringList &paths)
{
    auto done = didPick;
    dismissViewController(true, [done, picked = allowsMultipleSelection ? paths : paths.mid(0, 1)] {
        if (done) done(picked);
    });
}

void DocumentPickerController::cancel()
{
    auto done = didPick;
    dismissViewController(true, [done] {
        if (done) done({});
    });
}

// ---- Folder panel

FolderPickerController::FolderPickerController(const QString &startFolder, QObject *parent)
    : ViewController(parent), m_start(startFolder)
{
}

void FolderPickerController::loadView()
{
    ViewController::loadView();
    view()->setBackgroundColor(Qt::white);
    QFileDialog *d = chineseDialog(view());
    d->setOption(QFileDialog::ShowDirsOnly);
    d->setFileMode(QFileDialog::Directory);
    d->setDirectory(m_start.isEmpty() ? QDir::homePath() : m_start);
    d->show();
    m_dialog = d;
    QObject::connect(d, &QFileDialog::fileSelected,
                     [this](const QString &folder) { choose(folder); });
    QObject::connect(d, &QFileDialog::rejected, [this] { cancel(); });
}

void FolderPickerController::layoutChildViews()
{
    if (m_dialog) m_dialog->setGeometry(view()->rect());
}

void FolderPickerController::choose(const QString &folder)
{
    auto done = didPick;
    dismissViewController(true, [done, folder] {
        if (done) done(folder);
    });
}

void FolderPickerController::cancel()
{
    auto done = didPick;
    dismissViewController(true, [done] {
        if (done) done({});
    });
}

void presentOpenPanel(ViewController *from, const QStringList &filters)
{
    if (!from || !from->viewIfLoaded() || !from->viewIfLoaded()->window()) return;
    auto *picker = new DocumentPickerController(filters);
    picker->allowsMultipleSelection = true;
    picker->didPick = [](const QStringList &paths) {
        ApplicationDelegate *delegate = Application::shared().delegate();
        if (delegate && !paths.isEmpty()) delegate->applicationOpenFiles(paths);
    };
    from->presentViewController(picker, true);
}

// ---- Share sheet

ActivityViewController::ActivityViewController(const fnd::Array &items, QObject *parent)
    : ViewController(parent), m_items(items)
{
    setModalPresentationStyle(ModalPresentationStyle::PageSheet);
}

void ActivityViewController::loadView()
{
    ViewController::loadView();
    view()->setBackgroundColor(QColor(242, 242, 246));
    const std::pair<const char *, QString> rows[] = {
        {kCopy, QStringLiteral("拷贝")},
        {kSaveToFolder, QStringLiteral("存储到文件夹")},
        {"cancel", QStringLiteral("取消")},
    };
    double y = 20;
    for (const auto &[type, title] : rows) {
        auto *b = new Button(Button::System, view());
        b->setFrame(QRectF(16, y, 358, 50));
        b->setBackgroundColor(Qt::white);
        b->setCornerRadius(10);
        b->setTitle(title);
        b->setTitleFont(systemFont(17));
        const QString activity = QString::fromLatin1(type);
        b->addTarget(TouchUpInside, [this, activity](Control *) {
            if (activity == QLatin1String("cancel"))
                finish(QString(), false);
            else
                perform(activity);
        });
        y += 60;
    }
}

void ActivityViewController::perform(const QString &activity)
{
    QStringList texts, files;
    for (qsizetype i = 0; i < m_items.size(); ++i) {
        const QString s = m_items.at(i).toString();
        const QUrl url(s);
        // A file that has gone fails the copy or the save rather than being copied as its
        // address.
        if (url.isLocalFile())
            files << url.toLocalFile();
        else if (!s.isEmpty())
            texts << s;
    }
    if (activity == QLatin1String(kCopy)) {
        // A text file the caller made for the share (a theme, a typesetting) is copied as its
        // text, which outlives the file; any other file (an enciphered book source, a picture)
        // goes on the clipboard as a file, whose copy the clipboard keeps.
        constexpr qint64 kMaxCopiedText = 32 * 1024 * 1024;
        QStringList all = texts;
        QStringList others;
        for (const QString &f : files) {
            QFile file(f);
            if (file.size() > kMaxCopiedText || !file.open(QIODevice::ReadOnly)) {
                others << f;
                continue;
            }
            QStringDecoder utf8(QStringDecoder::Utf8);
            const QString text = utf8.decode(file.readAll());
            if (utf8.hasError())
                others << f;
            else
                all << text;
        }
        const QString text = all.join(QLatin1Char('\n'));
        bool ok = true;
        if (!others.isEmpty())
            ok = Pasteboard::general().setFiles(others, text);
        else
            Pasteboard::general().setString(text);
        finish(activity, ok);
        return;
    }
    if (activity == QLatin1String(kSaveToFolder)) {
        QString folder = targetFolder;
        if (folder.isEmpty()) {
            loadDialogTranslation();
            folder = QFileDialog::getExistingDirectory(view(), QString(), QDir::homePath(),
                                                       QFileDialog::DontUseNativeDialog);
        }
        if (folder.isEmpty()) {
            // The folder panel was closed without a choice: as if the sheet were cancelled.
            finish(QString(), false);
            return;
        }
        bool ok = !files.isEmpty();
        for (const QString &f : files) {
            const QString target = folder + QLatin1Char('/') + QFileInfo(f).fileName();
            // Never overwrite: a file of that name stays as it is.
            ok = ok && !QFileInfo::exists(target) && QFile::copy(f, target);
        }
        finish(activity, ok, folder);
        return;
    }
    finish(activity, false);
}

void ActivityViewController::finish(const QString &activity, bool done, const QString &folder)
{
    auto callback = completion;
    dismissViewController(true, [callback, activity, done, folder] {
        if (callback) callback(activity, done, folder);
    });
}

} // namespace kit
