// The common opening of the ink and JovSpec exports: registry
// redirection for the printer, its driver, model, profile and resource
// library, the printer fields of CBaseInfo overwritten with them, and the
// library-use lock. Everything taken is given back when the frame goes.
#pragma once

#include "ModelModules.h"
#include "TraceLog.h"
#include "WideString.h"

class CInkExportFrame {
public:
    enum Needs : int {
        NeedProfile = 1,  // the model profile must be found (-56)
        NeedResource = 2, // the resource library is loaded (-71)
        TakeLock = 4,     // the library-use lock is taken (-72)
    };

    explicit CInkExportFrame(CTraceLog& trace);
    ~CInkExportFrame();
    CInkExportFrame(const CInkExportFrame&) = delete;
    CInkExportFrame& operator=(const CInkExportFrame&) = delete;

    // 0, or the export's code of the first step that failed.
    int Open(const wchar_t* printer, int needs);

    const CWideString& GetDriver() const { return m_driver; }
    const CWideString& GetModelId() const { return m_modelId; }
    const CWideString& GetProfile() const { return m_profile; }
    // A number of the model's profile section (default when missing).
    int GetModelInt(const wchar_t* name, int defaultValue) const;

private:
    CTraceLog& m_trace;
    bool m_redirected;
    bool m_locked;
    CWideString m_driver;
    CWideString m_modelId;
    CWideString m_profile;
    CWideString m_resourcePath;
    CModelModules m_modules;
};
