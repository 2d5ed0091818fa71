#pragma once
// The one way every layer's screens reach their services. A layer's services are a struct
// of ServiceRefs: each is the instance the app or a test installed, or, when none was, the
// shared instance, looked up when a screen first uses it (so an empty install costs
// nothing it does not use and never makes a shared instance for the wiring). A service
// without a shared instance is a plain pointer and may stay empty; the header of the
// struct says what the screens do then.
//
// The shared instances of the layers below the screens are named in ui::shared.

class AppConfig;
class BookDbManager;
class BookQueryManager;
class BookShelfManager;
class BookSourceManager;
class BookSourceManagerBase;
class BookSourceModelManager;
class LCDeviceInfoManager;
class LCLocalConfigBase;
class LCQuorvelConfig;
class LCRecordManagerV2;
class LCSettingManager;
namespace fnd {
class UserDefaults;
}

namespace ui {

// An installed service, or the shared instance when none was installed.
template <class T, T &(*Shared)()> class ServiceRef
{
public:
    ServiceRef(T *installed = nullptr) : m_installed(installed) {}
    T *get() const { return m_installed ? m_installed : &Shared(); }
    T *operator->() const { return get(); }
    T &operator*() const { return *get(); }
    operator T *() const { return get(); }

private:
    T *m_installed;
};

// The shared instances behind the services left empty.
namespace shared {
LCLocalConfigBase &config();
LCSettingManager &settings();
LCDeviceInfoManager &device();
LCQuorvelConfig &actions();
AppConfig &app();
fnd::UserDefaults &defaults();
BookShelfManager &shelf();
BookDbManager &bookDb();
LCRecordManagerV2 &records();
BookSourceModelManager &store();
BookQueryManager &engine();
BookSourceManager &search();
// The multi-source search as the rules of the multi-source book record.
BookSourceManagerBase &merger();
} // namespace shared

} // namespace ui
