#pragma once
// The interface half of the toolbox: the key window and the top controller, HUDs and
// loading views, alerts, pickers and the store page, images at the device's scale, and
// drawing into views. Reached
// through sharedInstance(); main thread only. What needs no view is LCCommonTool's
// (src/core/toolbox).

#include "platform/foundation/value.h"
#include "platform/kit/views/kit_fwd.h"

#include <QColor>
#include <QFont>
#include <QImage>
#include <QPointF>
#include <QSizeF>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>
#include <variant>
#include <vector>

namespace kit {
class ScrollView;
}

class LCInterfaceTool
{
public:
    static LCInterfaceTool &sharedInstance();

    // ---- Windows and the top controller

    kit::Window *keyWindow() const;
    kit::ViewController *rootViewController() const;
    // Descends into navigation (top) and tab bar (selected) controllers.
    kit::ViewController *topViewController(kit::ViewController *vc) const;
    // The visible controller: from the root down, then along what each one presents.
    kit::ViewController *topViewController() const;
    // As topViewController(), with an alert on top replaced by what presented it.
    kit::ViewController *topViewControllerNoAlertVC() const;

    // ---- HUDs and loading views
    // A null view means the top controller's view. Delays and offsets are in seconds and
    // points; a delay of 0 or less keeps the HUD until the caller hides it.

    kit::Hud *showHud(const QString &title, const QString &detail, float delay, kit::View *view,
                      float offsetY, bool forbidTouch);
    kit::Hud *showHud(const QString &title, float delay, kit::View *view);
    // Null when both texts are null.
    kit::Hud *showHudText(const QString &title, const QString &detail, float delay, kit::View *view,
                          float offsetY, float margin);
    kit::Hud *showHudTextDelayView(const QString &text, float delay, kit::View *view);
    kit::Hud *showHudText(const QString &text, kit::View *view);
    kit::Hud *showHudTextDetailView(const QString &title, const QString &detail, kit::View *view);
    // Type 0 the success mark, anything else the warning mark.
    kit::Hud *showHudCustomType(unsigned type, const QString &title, const QString &detail,
                                float delay, kit::View *view);
    kit::Hud *showHudAnnular(const QString &title, const QString &detail, float delay,
                             kit::View *view, bool canManualDelete, bool slowDown);
    kit::Hud *showHudAnnular(const QString &title, float delay, kit::View *view,
                             bool canManualDelete);
    // Three titles over time1 + time2 + time3 seconds, then work on a background queue, then
    // the HUD hides and complete runs on the main thread.
    void showHudSwitchMode(kit::View *view, const QString &detail, const QString &title1,
                           const QString &title2, const QString &title3, qint32 time1, qint32 time2,
                           qint32 time3, bool forbidTouch, std::function<void()> work,
                           std::function<void()> complete);
    // The timed stages on an existing HUD; blocks its caller, which must not be the main thread.
    void showHudSwitchModeWithHud(kit::Hud *hud, const QString &title2, const QString &title3,
                                  qint32 time1, qint32 time2, qint32 time3);
    kit::ActivityIndicator *showLoadingView(kit::View *view);
    void hideLoadingView(kit::ActivityIndicator *indicator);

    // ---- Alerts, pickers and the store page
    // Further buttons carry their index in nParam1; sourceView is a kit::View or a
    // kit::BarButtonItem (an action sheet's pop-over anchor on a pad).
    using AlertHandler = std::function<void(kit::AlertAction *)>;
    using AlertSource = std::variant<std::monostate, kit::View *, kit::BarButtonItem *>;

    void showAlert(kit::ViewController *parent, int style, const AlertSource &sourceView,
                   const QString &title, const QString &content, const QString &cancelTitle,
                   const QStringList &okTitles, const std::vector<int> &okTitleStyles,
                   AlertHandler cancelButtonhandler, AlertHandler okButtonhandler);
    void showAlert(kit::ViewController *parent, int style, const AlertSource &sourceView,
                   const QString &title, const QString &content, const QString &cancelTitle,
                   const QStringList &okTitles, AlertHandler cancelButtonhandler,
                   AlertHandler okButtonhandler);
    void showAlert(kit::ViewController *parent, const QString &title, const QString &content,
                   const QString &cancelTitle, const QString &okTitle,
                   AlertHandler cancelButtonhandler, AlertHandler okButtonhandler);
    void showAlert(const QString &title, const QString &content);
    void showAlert(const QString &title, const QString &content, const QString &url);

    void openPhotosAlbumOrCamera(kit::ImagePickerDelegate *delegate, qint64 type,
                                 kit::ViewController *parent);
    void openPhotosAlbum(kit::ImagePickerDelegate *delegate, kit::ViewController *parent);
    void openPhotosCamera(kit::ImagePickerDelegate *delegate, kit::ViewController *parent);

    void openInnerAppStoreWithAppId(const QString &appId, kit::View *waitView);
    // The picture the image cache keeps on disk for an address, or null; never downloads.
    QImage getNetImageFromCache(const QString &url);
    void productViewControllerDidFinish(kit::ViewController *store);
    bool bOpeningInnerAppStore() const { return m_bOpeningInnerAppStore; }
    bool bHasOpenInnerAppStore_Before() const { return m_bHasOpenInnerAppStore_Before; }

    // ---- Images
    // Kept in the toolbox's memory caches (LCCommonTool): under the bare name, or under
    // "name_w_h_mode" when a size or a rendering mode (0 automatic, 1 original, 2 template;
    // negative = unchanged) is given; redrawn at a non-zero size (a negative side keeps the image's
    // own size).
    QImage loadImage(const QString &name, int dirType, bool opaque, const QSizeF &size, bool cache,
                     const QString &cacheType, int renderingMode);
    QImage loadBundleImage(const QString &name, bool opaque, const QSizeF &size, bool cache);

    // A scale of 0 means the device's.
    QImage reSizeImage(const QImage &image, const QSizeF &toSize, bool opaque, bool force,
                       double scale);
    QImage reSizeImage(const QImage &image, const QSizeF &toSize, bool opaque, bool force);

    // ---- Drawing into views

    QImage imageWithView(kit::View *view, bool alpha);
    // A scroll view (when checkScrollView) is drawn whole: its content, not what shows.
    QImage imageWithView(kit::View *view, bool alpha, bool checkScrollView);
    QImage imageWithScrollView(kit::ScrollView *scrollView);
    std::vector<kit::Button *>
    addBiaoQianToView(kit::View *view, const std::vector<kit::Button *> &existBtns,
                      const fnd::Array &data, const QString &key, const QFont &font,
                      std::function<void(kit::Control *)> action, const QPointF &beginPos,
                      double btnHeight, double titleToBorderWidth, double horizontalInterval,
                      double verticalInteral, const QList<QColor> &bgColors,
                      const QList<QColor> &textColors, double cornerRadius, double borderWidth,
                      const QColor &borderColor);
    void runAnimation(kit::View *view, const QString &keyPath, std::optional<double> fromValue,
                      double toValue, double duration, double repeatCount, const QString &key,
                      bool run, bool saveOffset);
    void runRotationAnimation(kit::View *view, std::optional<double> fromValue, double toValue,
                              double duration, double repeatCount, const QString &key, bool run,
                              bool saveOffset);
    void runRotationAnimation(kit::View *view, std::optional<double> fromValue, double toValue,
                              double duration, double repeatCount, const QString &key,
                              bool saveOffset);

private:
    LCInterfaceTool() = default;
    LCInterfaceTool(const LCInterfaceTool &) = delete;
    LCInterfaceTool &operator=(const LCInterfaceTool &) = delete;

    bool m_bOpeningInnerAppStore = false;
    bool m_bHasOpenInnerAppStore_Before = false;
};
