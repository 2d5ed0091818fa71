#pragma once
// Facts about the device and the installation, made once at start before anything else:
// interface language, bundle version, pad or phone and notch screen, first use ever and
// first use of this version with their times, this launch's time, whether the app is in
// the background and whether the network is reachable. It announces reachability changes
// as "dCommonNotify_NetWorkChanged" (object 1 reachable, 0 not) and makes the light and
// dark colours screens share.
//
// Created on the main thread; the getters may be read from any thread.

#include "core/device/DynamicColor.h"

#include <QString>
#include <QStringList>

#include <atomic>

namespace fnd {
class UserDefaults;
}
namespace net {
class Reachability;
}

class LCDeviceInfoManager
{
public:
    // What the platform says about the device: the device traits (the interface layer's
    // device profile, QUORVEL_DEVICE), the system locale's languages and the build's version.
    struct Environment
    {
        bool pad = false;
        double screenWidth = 390;  // points
        double screenHeight = 844; // points
        double screenScale = 3;
        QStringList languages; // preferred interface languages, the current one first
        QString bundleVersion;

        static Environment current();
    };

    static LCDeviceInfoManager &sharedInstance();
    // Records the use facts in defaults and starts watching reachability.
    LCDeviceInfoManager(const Environment &env, fnd::UserDefaults &defaults,
                        net::Reachability &reachability);
    LCDeviceInfoManager(const LCDeviceInfoManager &) = delete;
    LCDeviceInfoManager &operator=(const LCDeviceInfoManager &) = delete;

    bool isPad() const { return m_pad; }
    bool isNotchScreen() const { return m_notchScreen; }
    bool langCn() const { return m_langCn; }
    bool didEnterBackground() const { return m_didEnterBackground; }
    void setDidEnterBackground(bool v) { m_didEnterBackground = v; }
    bool firstUse() const { return m_firstUse; }
    bool firstUseByVersion() const { return m_firstUseByVersion; }
    double firstUseTimeByVersion() const { return m_firstUseTimeByVersion; }
    double firstUseTime() const { return m_firstUseTime; }
    double luanchTime() const { return m_luanchTime; }
    // "ipad" or "iphone".
    const QString &deviceName() const { return m_deviceName; }
    const QString &bundleVersion() const { return m_bundleVersion; }
    const QString &firstUseVersion() const { return m_firstUseVersion; }
    // Points to pixels of the main screen.
    double screenScale() const { return m_screenScale; }

    // False only when the network is known to be unreachable.
    bool networkEnable() const;

    DynamicColor barBtnColor() const;
    DynamicColor darkGrayColor() const { return m_darkGrayColor; }
    DynamicColor lightGrayColor() const { return m_lightGrayColor; }
    DynamicColor separatorColor() const;
    DynamicColor backGroundColor() const;
    DynamicColor firstLabelColor() const;
    DynamicColor secondLabelColor() const;
    DynamicColor groupCellBgColor() const;
    // White level or components on 0-255; the dark variant inverts them, never the alpha.
    static DynamicColor colorWithWhite(float white, float alpha = 1);
    static DynamicColor colorWithRed(float red, float green, float blue, float alpha = 1);
    static DynamicColor colorWithLightColor(const QColor &light, const QColor &dark)
    {
        return {light, dark};
    }

private:
    void checkUseStatus(fnd::UserDefaults &defaults);
    void checkDeviceStatus(const Environment &env);

    net::Reachability &m_reachability;
    bool m_pad = false;
    bool m_notchScreen = false;
    bool m_langCn = false;
    std::atomic<bool> m_didEnterBackground{false};
    bool m_firstUse = false;
    bool m_firstUseByVersion = false;
    double m_firstUseTimeByVersion = 0;
    double m_firstUseTime = 0;
    double m_luanchTime = 0;
    QString m_deviceName;
    QString m_bundleVersion;
    QString m_firstUseVersion;
    double m_screenScale = 1;
    DynamicColor m_darkGrayColor;
    DynamicColor m_lightGrayColor;
};
