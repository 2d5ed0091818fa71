/*
 * Completes a copy of the given services: an entry the caller has set is kept, and only an unset
 * one gets the app's own.
 */
#include "media/speech/SpeechServices.h"

#include "core/config/LCLocalConfigBase.h"
#include "core/device/LCDeviceInfoManager.h"
#include "engine/query/BookQueryManager.h"
#include "ui/toolbox/LCInterfaceTool.h"
#include "platform/av/qt_media_backend.h"
#include "platform/av/qt_speech_engine.h"
#include "platform/foundation/user_defaults.h"
#include "storage/database/LCCommonDb.h"
#include "ui/bases/ServiceRef.h"

SpeechServices SpeechServices::withDefaults() const
{
    SpeechServices s = *this;
    // The factories make a new object on each call, owned by whoever asked for it.
    if (!s.makeSystemEngine)
        s.makeSystemEngine = [] { return std::make_unique<av::QtSpeechEngine>(); };
    if (!s.makePlayer) s.makePlayer = [] { return std::make_unique<av::QtMediaBackend>(); };
    if (!s.net) s.net = &ui::shared::engine();
    // The shared configuration is looked up on each call, whereas net and defaults are fetched
    // here, at once.
    if (!s.config)
        s.config = [](const QString &key) { return ui::shared::config().getConfig(key, {}); };
    if (!s.keyValue)
        s.keyValue = [](const QString &key) {
            return LCCommonDb::sharedInstance().stringForKey(key);
        };
    if (!s.setKeyValue)
        s.setKeyValue = [](const QString &key, const QString &value) {
            // The table takes the value before the key, the reverse of this function. Empty text
            // is passed on as a null string.
            LCCommonDb::sharedInstance().setString(value.isEmpty() ? QString() : value, key);
        };
    if (!s.defaults) s.defaults = &ui::shared::defaults();
    if (!s.hud)
        s.hud = [](const QString &title, const QString &detail, double seconds) {
            LCInterfaceTool::sharedInstance().showHudText(title, detail, float(seconds), nullptr, 0,
                                                          0);
        };
    if (!s.networkUp) s.networkUp = [] { return ui::shared::device().networkEnable(); };
    // nowPlaying is left as it came.
    return s;
}
