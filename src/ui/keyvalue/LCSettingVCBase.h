#pragma once
// A key-value list of user settings. Its sections come from a definition: the remote
// configuration's value named after the definition file (the device kind's variant
// first), else the file in the bundle, with "<file>_pre" and "<file>_suf" values of the
// configuration around it. Records and values are the settings store's; each accepted
// change is stored at once (a value equal to the default removes the stored one).
//
// Main thread only.

#include "ui/keyvalue/LCKeyValueListBase.h"

class LCSettingVCBase : public LCKeyValueListBaseStyle1
{
    Q_OBJECT
    Q_PROPERTY(QString fileName READ fileName WRITE setFileName)
    Q_PROPERTY(bool showVersion READ showVersion WRITE setShowVersion)

public:
    static LCSettingVCBase *create() { return ui::createScreen<LCSettingVCBase>(); }

    fnd::Value keyValue_infoForKey(const QString &key) override;
    fnd::Value keyValue_valueForKey(const QString &key) override;
    bool keyValue_setValue(const fnd::Value &value, const QString &key) override;

    QString fileName() const { return m_fileName; }
    void setFileName(const QString &name) { m_fileName = name; }
    bool showVersion() const { return m_showVersion; }
    void setShowVersion(bool show) { m_showVersion = show; }

protected:
    void viewDidLoad() override;

private:
    QString m_fileName;
    bool m_showVersion = false;
};
