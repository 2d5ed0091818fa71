#pragma once
// The editor of a script-driven request configuration: the functions and scripts that build
// the request and read the response, their encodings, and the test rows, with key
// information read once per process from the bundled, enciphered "lpnet_modelInfo". The
// usability mark needs a request function, its script and the action id.
// ConfigLPNetModelConJS is the workshop's variant; a configured action item may stand in for
// its rows.
//
// Main thread only.

#include "workshop/editor/LPNetModelCon.h"

class LPNetModelConJS : public LPNetModelCon
{
    Q_OBJECT

public:
    static LPNetModelConJS *create() { return ui::createScreen<LPNetModelConJS>(); }

    // The key information, deciphered and parsed on first use and kept in the toolbox's
    // memory cache; nil when the file is missing or does not decipher or parse.
    static fnd::Value modelInfo();
    static void markUsable(fnd::Dict config);

    void onBackEvent() override;

protected:
    void viewDidLoad() override;
};

class ConfigLPNetModelConJS : public LPNetModelConJS
{
    Q_OBJECT

public:
    static ConfigLPNetModelConJS *create() { return ui::createScreen<ConfigLPNetModelConJS>(); }

protected:
    void viewDidLoad() override;
};
