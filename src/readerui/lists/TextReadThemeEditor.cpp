// The theme list's custom-theme editor and the sharing of saved themes.

#include "readerui/lists/ShareFiles.h"
#include "readerui/lists/TextReadThemeList.h"
#include "readerui/ChromeServices.h"

#include "ui/actions/LCQuorvelConfig.h"
#include "ui/toolbox/LCAdaptionControl_AlertAction.h"
#include "core/toolbox/LCCommonTool.h"
#include "ui/toolbox/LCInterfaceTool.h"
#include "platform/kit/alerts/alert_controller.h"
#include "platform/kit/controls/text_input.h"
#include "platform/foundation/inbox.h"
#include "reader/typesetting/ThemeManager.h"

#include <QFile>
#include <QFileInfo>
#include <QPointer>

namespace readerui {

namespace {

const QString kImg = QStringLiteral("img");
const QString kImgStyle = QStringLiteral("imgStyle");

QString s(const char16_t *text)
{
    return QString::fromUtf16(text);
}

// A colour as a theme stores it: "r,g,b" on 0-255.
QString themeColor(const QColor &color)
{
    return QString::asprintf("%.0f,%.0f,%.0f", color.redF() * 255, color.greenF() * 255,
                             color.blueF() * 255);
}

// Takes over the alert: it is presented on the top controller, or deleted when there is none, so
// callers must not touch the pointer afterwards except through a QPointer.
void presentOnTop(kit::ViewController *alert)
{
    if (kit::ViewController *top = LCInterfaceTool::sharedInstance().topViewController())
        top->presentViewController(alert, true);
    else
        delete alert;
}

} // namespace

// Turns a stored "r,g,b" into the form the editor's fields show: "255,128,0" gives "#FF8000". A
// single number is used for all three components, so "128" gives "#808080".
QString TextReadThemeList::colorHexStringFromRgb(const QString &rgb)
{
    const QStringList parts = rgb.split(u',');
    // Splitting an empty string still yields one empty part, which would come out as black; the
    // check returns an empty text instead. Two parts have no third component to read, so they are
    // refused as well.
    if (rgb.isEmpty() || parts.size() == 2) return {};
    auto component = [&](int i) {
        // Text that is no number counts as 0, and values outside the range are clamped, so 300
        // becomes 255 and each component fits two hex digits.
        return std::clamp(parts.at(parts.size() == 1 ? 0 : i).trimmed().toInt(), 0, 255);
    };
    return QString::asprintf("#%02x%02x%02x", component(0), component(1), component(2)).toUpper();
}

// Opens the colour dialog filled from the current theme. The three fields are read back by
// position, so their order here must stay the order of applyColors' parameters: text, background,
// header.
void TextReadThemeList::editColors()
{
    const fnd::Dict theme = ThemeManager::sharedInstance().curTheme();
    const QString text = colorHexStringFromRgb(theme.value(QStringLiteral("content")).toString());
    // With a background image in the theme the field starts blank, so confirming the dialog does
    // not offer the stored "bg" colour as if it were the one in view.
    const QString background =
        theme.value(kImg).isNothing()
            ? colorHexStringFromRgb(theme.value(QStringLiteral("bg")).toString())
            : QString();
    const QString header = colorHexStringFromRgb(theme.value(QStringLiteral("header")).toString());

    auto *alert = new kit::AlertController(
        s(u"自定义颜色"), s(u"建议使用专业取色器(内置第三方取色器会给App带来臃肿)"),
        kit::AlertController::Alert);
    // The fields open filled with the theme's colours, which hides their placeholders: each
    // has a label that says which colour it is.
    const struct
    {
        QString label, placeholder, value;
    } fields[] = {{s(u"文字颜色"), s(u"文字颜色，如白色FFFFFF，可空"), text},
                  {s(u"背景颜色"), s(u"背景颜色，如黑色000000，可空"), background},
                  {s(u"标题/页码/时间颜色"), s(u"标题/页码/时间颜色，可空"), header}};
    // The callback captures its field entry by value, so it does not depend on the local array
    // still existing when it runs.
    for (const auto &field : fields)
        alert->addTextField(field.label, [field](kit::TextField *f) {
            f->setPlaceholder(field.placeholder);
            f->setText(field.value);
        });
    // Both the alert and the list can be destroyed before a button is tapped; the weak pointers
    // let the handler notice that and do nothing.
    QPointer<kit::AlertController> guard(alert);
    QPointer<TextReadThemeList> self(this);
    alert->addAction(new kit::AlertAction(s(u"取消"), kit::AlertAction::Cancel, {}));
    alert->addAction(
        new kit::AlertAction(s(u"帮助"), kit::AlertAction::Destructive, [](kit::AlertAction *) {
            const fnd::Dict fallback{
                {QStringLiteral("cf_opentype"), 0},
                {QStringLiteral("cf_targeturl"), chromeActions().getBaiduUrl(s(u"十六进制颜色"))}};
            // The help target comes from the configuration, with a Baidu search for hexadecimal
            // colours as the fallback.
            chromeActions().openQuorvelConfigOutSide(
                chromeConfig().getConfig(QStringLiteral("textRead_themeToolbar_help"), fallback),
                nullptr);
        }));
    alert->addAction(new kit::AlertAction(
        s(u"确定"), kit::AlertAction::Default, [guard, self](kit::AlertAction *) {
            if (!guard || !self || guard->textFields().size() < 3) return;
            const auto fields = guard->textFields();
            self->applyColors(fields.at(0)->text(), fields.at(1)->text(), fields.at(2)->text());
        }));
    presentOnTop(alert);
}

// Stores each colour that parses and leaves the theme's other keys alone, so a partly filled
// dialog changes only what was given. Returns false, with a message and no change, when none of
// the three is valid.
bool TextReadThemeList::applyColors(const QString &text, const QString &background,
                                    const QString &header)
{
    LCCommonTool &tool = LCCommonTool::sharedInstance();
    LCInterfaceTool &uiTool = LCInterfaceTool::sharedInstance();
    const QColor textColor = tool.colorWithHexString(text, false);
    const QColor backgroundColor = tool.colorWithHexString(background, false);
    const QColor headerColor = tool.colorWithHexString(header, false);
    if (!textColor.isValid() && !backgroundColor.isValid() && !headerColor.isValid()) {
        uiTool.showHudText(s(u"至少输入一个颜色"), this);
        return false;
    }
    ThemeManager &themes = ThemeManager::sharedInstance();
    if (headerColor.isValid())
        themes.setCurThemeValue(themeColor(headerColor), QStringLiteral("header"));
    if (textColor.isValid())
        themes.setCurThemeValue(themeColor(textColor), QStringLiteral("content"));
    if (backgroundColor.isValid())
        themes.setCurThemeValue(themeColor(backgroundColor), QStringLiteral("bg"));
    // Typed colours are not tied to a swatch, so the ring comes off. The event follows last, when
    // all the values are already in the theme.
    moveRing(nullptr);
    if (themeEvent) themeEvent(298);
    return true;
}

void TextReadThemeList::pickBackgroundImage()
{
    LCInterfaceTool::sharedInstance().openPhotosAlbum(this, nullptr);
}

// Copies the picked file to a new path from ThemeManager and makes it the current background.
// Returns an empty string on success, otherwise the text to show the user; on failure the theme is
// unchanged.
QString TextReadThemeList::useBackgroundImage(const QString &path)
{
    if (path.isEmpty() || !QFileInfo(path).isFile()) return s(u"无法以获取图片");
    const QString target = ThemeManager::sharedInstance().newCusImgPath();
    QFile picked(path);
    // QFile::copy does not overwrite, so an existing target counts as a failure. The copy must
    // succeed before the picked file is dropped below.
    if (!picked.copy(target))
        return picked.errorString().isEmpty() ? s(u"无法以获取图片") : picked.errorString();
    // The picker's own copy in the inbox is ours to drop; any other file is the user's.
    fnd::inbox::remove(path);
    // The theme keeps the bare file name, not the full path, so whoever reads "img" has to supply
    // the folder.
    ThemeManager::sharedInstance().setCurThemeValue(QFileInfo(target).fileName(), kImg);
    if (themeEvent) themeEvent(298);
    return {};
}

// Uses the file path from info and ignores the decoded image. A missing "path" becomes an empty
// string, which useBackgroundImage reports as an error.
void TextReadThemeList::imagePickerDidFinish(kit::ImagePickerController *picker, const QImage &,
                                             const fnd::Dict &info)
{
    const QString path = info.value(QStringLiteral("path")).toString();
    QPointer<TextReadThemeList> self(this);
    // The work waits for the picker to be gone, so an error message appears over the list and not
    // under the closing picker. The list may have been destroyed by then, hence the check.
    picker->dismissViewController(true, [self, path] {
        if (!self) return;
        const QString error = self->useBackgroundImage(path);
        if (!error.isEmpty())
            LCInterfaceTool::sharedInstance().showHudTextDetailView(s(u"错误提示"), error, self);
    });
}

void TextReadThemeList::imagePickerDidCancel(kit::ImagePickerController *picker)
{
    picker->dismissViewController(true);
}

// Offers the three image styles once the theme has a background image; without one it only shows a
// hint.
void TextReadThemeList::chooseImageStyle(kit::View *anchor)
{
    const fnd::Dict theme = ThemeManager::sharedInstance().curTheme();
    if (theme.value(kImg).isNothing()) {
        LCInterfaceTool::sharedInstance().showHudText(s(u"请先自定义背景图片"), this);
        return;
    }
    const qint64 current = theme.value(kImgStyle).toInt();
    std::vector<int> styles;
    // The current style is marked by the destructive look: with style 1 the buttons are Default,
    // Destructive, Default.
    for (qint64 i = 0; i < 3; ++i)
        styles.push_back(i == current ? kit::AlertAction::Destructive : kit::AlertAction::Default);
    QPointer<TextReadThemeList> self(this);
    LCInterfaceTool::sharedInstance().showAlert(
        nullptr, kit::AlertController::ActionSheet, anchor, s(u"请选择"), s(u"自定义背景图片样式"),
        s(u"取消"), {s(u"等比例拉伸至全屏"), s(u"自由拉伸至全屏"), s(u"铺地砖至全屏")}, styles,
        nullptr, [self](kit::AlertAction *action) {
            // The handler receives the base action type; the chosen style number is read from the
            // derived class, and an action of another type is ignored.
            if (auto *numbered = dynamic_cast<LCAdaptionControl_AlertAction *>(action);
                self && numbered)
                self->applyImageStyle(int(numbered->nParam1()));
        });
}

void TextReadThemeList::applyImageStyle(int style)
{
    ThemeManager &themes = ThemeManager::sharedInstance();
    // The range matches the three titles of the sheet. Choosing the style already in use stops
    // here, so the reader gets no needless event.
    if (style < 0 || style > 2 || themes.curTheme().value(kImgStyle).toInt() == style) return;
    themes.setCurThemeValue(style, kImgStyle);
    if (themeEvent) themeEvent(298);
}

void TextReadThemeList::saveCurrentTheme()
{
    auto *alert = new kit::AlertController(s(u"输入主题名称"), s(u"输入易识别的名称，方便以后使用"),
                                           kit::AlertController::Alert);
    alert->addTextField(
        [](kit::TextField *field) { field->setPlaceholder(s(u"例：山水背景-船")); });
    QPointer<kit::AlertController> guard(alert);
    QPointer<TextReadThemeList> self(this);
    alert->addAction(new kit::AlertAction(
        s(u"保存"), kit::AlertAction::Default, [guard, self](kit::AlertAction *) {
            if (guard && self && !guard->textFields().empty())
                self->saveCurrentThemeAs(guard->textFields().front()->text());
        }));
    alert->addAction(new kit::AlertAction(s(u"取消"), kit::AlertAction::Cancel, {}));
    presentOnTop(alert);
}

// Saves a copy of the current theme under the trimmed name, announces it through themeEvent and
// scrolls to it. False means the name was refused and nothing was stored.
bool TextReadThemeList::saveCurrentThemeAs(const QString &typed)
{
    const QString name = typed.trimmed();
    // Accepts 1 to 19 UTF-16 units after trimming; a name of spaces counts as empty.
    if (name.isEmpty() || name.size() >= 20) {
        LCInterfaceTool::sharedInstance().showHudText(s(u"名称太长或太短"), this);
        return false;
    }
    ThemeManager &themes = ThemeManager::sharedInstance();
    // The title is set on a deep copy, so the current theme keeps its own.
    fnd::Dict theme = themes.curTheme().deepCopy();
    theme.set(QStringLiteral("title"), name);
    themes.addCusTheme(theme);
    // The list is read again after the addition and its last entry is taken as the new theme,
    // which supplies the themeId for the event.
    const fnd::Array saved = themes.arrThemeCus();
    if (themeEvent && !saved.isEmpty()) themeEvent(saved.last()[QStringLiteral("themeId")].toInt());
    // The saved themes are section 3, which the table has only while there are some; the check
    // keeps the scroll from addressing a missing section. With five saved themes the target is row
    // 4.
    if (!saved.isEmpty() && numberOfSections() > 3)
        scrollToRowAtIndexPath(kit::IndexPath{3, int(saved.size() - 1)},
                               kit::ScrollPosition::Middle, true);
    return true;
}

void TextReadThemeList::shareCustomTheme(int row)
{
    const fnd::Array saved = ThemeManager::sharedInstance().arrThemeCus();
    // A row outside the list, or an entry that is no dictionary, is ignored without a message.
    if (row < 0 || row >= saved.size() || !saved.at(row).isDict()) return;
    shareFile(themeShareDictionary(saved.at(row).dict()), QStringLiteral("qms"));
}

} // namespace readerui
