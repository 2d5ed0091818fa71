/*
 * Lets tests drive the reader's lists directly and then check which notifications went out, and in
 * what order. SetUp brings the shared theme store to a known state before it starts to observe, so
 * nothing posted by that preparation is recorded. Theme tests assign themeList and route its event
 * to readerThemeEvent, while typesetting tests take their store from testPaiban, which builds it
 * on first use.
 */
#pragma once
// The reader's lists over the app's shared theme and typesetting stores, with the test
// theme list as the base configuration's and the reader notifications recorded.

#include "chrome_fixture.h"

#include "platform/foundation/json.h"
#include "platform/foundation/notification_center.h"
#include "platform/foundation/user_defaults.h"
#include "reader/typesetting/LCFontManager.h"
#include "reader/typesetting/PaibanManager.h"
#include "reader/typesetting/ThemeManager.h"
#include "readerui/lists/TextReadThemeList.h"
#include "ui/widgets/LCAdaptionControls.h"

using namespace readerui;

// Looks at direct subviews only and keeps their order, so a test can take front() and back() as
// the two ends of a strip.
inline std::vector<LCAdaptionControl_Button *> swatches(kit::View *strip)
{
    std::vector<LCAdaptionControl_Button *> out;
    for (kit::View *v : strip->subviews())
        if (auto *b = dynamic_cast<LCAdaptionControl_Button *>(v)) out.push_back(b);
    return out;
}

inline fnd::Dict preset(const QString &id, const QString &title, int lineSpacing)
{
    return fnd::Dict{{"paibanId", id}, {"title", title}, {"lineSpacing", lineSpacing}};
}

// The order matters: tests slice this list by position, so mid(0, 3) is every name but the theme
// one and mid(1, 2) the two content names.
inline const QStringList kReaderNotes{QStringLiteral("dNotifyName_ReadView_ResetWidgetPos"),
                                      QStringLiteral("dNotifyName_ReadView_ResetContentPos"),
                                      QStringLiteral("dNotifyName_ReadView_ResetContent"),
                                      QStringLiteral("dNotifyName_ReadView_ResetTheme")};

class ListsTest : public ChromeTest
{
protected:
    void SetUp() override
    {
        ChromeTest::SetUp();
        QFile f(QStringLiteral(QUORVEL_FIXTURES_DIR "/reader/textReaderTheme.json"));
        f.open(QIODevice::ReadOnly);
        AppConfig::sharedInstance().setBaseConfig(
            fnd::Dict{{QStringLiteral("textReaderTheme"), fnd::json::parse(f.readAll())}});
        ThemeManager::sharedInstance().setDarkModel(false);
        ThemeManager::sharedInstance().setCurThemeId(200);
        // The store is shared by the whole process, so themes saved by an earlier test would add a
        // section to the list.
        while (!ThemeManager::sharedInstance().arrThemeCus().isEmpty())
            ThemeManager::sharedInstance().removeCusThemeByIndex(0);
        for (const QString &name : kReaderNotes)
            fnd::NotificationCenter::defaultCenter().addObserver(
                name, &observerContext, [this](const fnd::Notification &n) { posted << n.name; });
    }

    // The reader's theme event as the text reader answers it.
    void readerThemeEvent(qint64 tag)
    {
        // Tag 298 leaves the current theme as it is, but still posts and reloads. The theme is set
        // before the post, so observers read the new one; themeList must be assigned by then.
        if (tag != 298) ThemeManager::sharedInstance().setCurThemeId(tag);
        fnd::NotificationCenter::defaultCenter().post(
            QStringLiteral("dNotifyName_ReadView_ResetTheme"));
        themeList->reloadData();
    }

    QRectF listFrame() const { return QRectF(0, 844 - 360, 390, 360); }

    // A typesetting store over this test's services, with two recommended presets.
    PaibanManager &testPaiban()
    {
        if (!paiban) {
            // Both keys get the same presets, so the tests do not depend on which one the store
            // reads.
            reconfigure(fnd::Dict{
                {"rmd_paibanListV2", fnd::Array{preset("a", "紧凑", 4), preset("b", "宽松", 8)}},
                {"rmd_paibanListV2_Notch",
                 fnd::Array{preset("a", "紧凑", 4), preset("b", "宽松", 8)}}});
            fonts = std::make_unique<LCFontManager>(*services->config, *services->defaults);
            paiban =
                std::make_unique<PaibanManager>(*services->config, *services->device,
                                                *services->settings, *fonts, *services->defaults);
        }
        return *paiban;
    }

    // Declared before paiban, which is built from it: members are destroyed in reverse order, so
    // the fonts outlive the typesetting store.
    std::unique_ptr<LCFontManager> fonts;
    std::unique_ptr<PaibanManager> paiban;
    QObject observerContext;
    QStringList posted;
    TextReadThemeList *themeList = nullptr;
};
