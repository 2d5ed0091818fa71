#pragma once
// Reader themes: the current theme ("tr_themeInfo"), night mode ("tr_darkModel"), the
// built-in lists of the base configuration ("textReaderTheme": "wenli", "chun", "rmd",
// "dark", "colors"; the app's own "dir_res/plist_readerTheme.plist" when the configuration
// has none), the user's themes ("customTheme" in the private data folder) with
// their images ("customImg" under Documents), shared ".qms" imports, and the one routine
// that paints the current theme's background image into views.
//
// Main thread only.

#include "platform/foundation/stored_file.h"
#include "platform/foundation/value.h"
#include "reader/typesetting/ReaderReports.h"

#include <QSizeF>

#include <optional>

namespace fnd {
class UserDefaults;
}
namespace kit {
class ImageView;
class View;
} // namespace kit
class AppConfig;
class LCDeviceInfoManager;

class ThemeManager
{
public:
    // A shared theme carries one background image; anything bigger is not a theme file.
    static constexpr qint64 kMaxImportBytes = 32 << 20;

    static ThemeManager &sharedInstance();
    ThemeManager(AppConfig &app, LCDeviceInfoManager &device, fnd::UserDefaults &defaults,
                 ReaderReports reports = ReaderReports::toolbox());
    ThemeManager(const ThemeManager &) = delete;
    ThemeManager &operator=(const ThemeManager &) = delete;

    bool darkModel() const { return m_darkModel; }
    void setDarkModel(bool dark);

    // The theme to draw with (the night theme in night mode); the same dictionary until
    // the theme or night mode changes.
    fnd::Dict curTheme();
    void setCurThemeId(qint64 themeId);
    void setCurThemeValue(const fnd::Value &value, const QString &key);
    fnd::Value themeById(qint64 themeId);

    // The built-in themes: "wenli", "chun", "rmd", "dark" and "colors".
    fnd::Dict textReaderTheme();
    fnd::Array arrThemeRmd();
    fnd::Array arrThemeChun();
    fnd::Array arrThemeWenli();
    fnd::Array arrThemeCus();
    void addCusTheme(fnd::Dict theme);
    void removeCusThemeByIndex(qsizetype index);
    void saveCusTheme();
    // Imports a shared theme file; an inbox copy is deleted afterwards, any other file is
    // left alone.
    void importCusTheme(const QString &path);
    // A new, unused path for a user background image.
    QString newCusImgPath();
    QString customImgDirPath() const;

    // Paints the current theme's background image into an image view and/or as a pattern
    // behind a widget view.
    void resetBgImageView(kit::ImageView *imageView, kit::View *widgetView);

    // Reads the custom list again after it failed to read, keeping what was added meanwhile;
    // true when it read. Until then the file is left as it is (stored_file.h).
    bool retryReadCus();

private:
    fnd::Array builtIn(const char *key);
    void storeTheme();

    AppConfig &m_app;
    LCDeviceInfoManager &m_device;
    fnd::UserDefaults &m_defaults;
    ReaderReports m_reports;
    bool m_darkModel = false;
    std::optional<fnd::Dict> m_curTheme;
    std::optional<fnd::Dict> m_bundledThemes;
    std::optional<fnd::Array> m_arrThemeCus;
    fnd::stored::Guard m_guard;
};
