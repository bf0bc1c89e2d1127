// CCmdInfo: every switch of one start of a program of the system, and the
// writer of command files. A command file is UTF-16LE text without a
// byte-order mark, one switch per line, each line ending with LF alone;
// string values stand in double quotes after the switch and a blank.
#pragma once

#include "CmdLine.h"

#include <cstdint>

class CCmdInfo : public CCmdLine {
public:
    CCmdInfo();
    ~CCmdInfo() override;

    // Frees the members (a command file already written stays).
    void Destroy();
    // Every string empty, every flag and number 0.
    void Reset();

    // A new empty unique file "Z_K....tmp" in the temporary folder (".\"
    // when there is none): fills m_szTempDir and m_szTempFileName. 1 on
    // success, else 0 with an empty name.
    int MakeTempFileName();
    // Writes m_szTempDir + m_szTempFileName. 0 when the path exceeds 260
    // characters, the file cannot be written, a line exceeds 275
    // characters, or a value holds a double quote or a line break (which
    // would change what the file says); a failed write leaves no file.
    int WriteParamFile();
    // Deletes a command file named by its full path, or by its bare name in
    // the temporary folder. Nothing else is looked at. The deletion's
    // result; 0 when no such file exists.
    int DeleteParamFile(const wchar_t* fileName);
    // MakeTempFileName, /P, /O and /M set, WriteParamFile; 0 (and no file)
    // on a failure, 1 on success.
    int BuildParamFile(const wchar_t* printerName, const wchar_t* portName, const wchar_t* modelId);

    // The text WriteParamFile would write; false when a line cannot be
    // written. (Exposed for the writers that build command lines.)
    bool FormatParamText(CWideString& text) const;

    CWideString m_szTempDir;
    int32_t m_fRemove;
    int32_t m_fOptS;
    int32_t m_fPreference;
    int32_t m_fOptC;
    int32_t m_fOptU;
    CWideString m_szPrinterName;
    CWideString m_szDriverName;
    CWideString m_szPortName;
    CWideString m_szModelID;
    CWideString m_szParamFile;
    CWideString m_szTempFileName;
    CWideString m_szOptJ;
    CWideString m_szOptQDM;
    int32_t m_fIconInstall;
    int32_t m_IconFrom;
    int32_t m_fOptSPL;
    int32_t m_nHwnd;
    int32_t m_fOptDP;
    int32_t m_fOptA;
    CWideString m_szOptT;
    CWideString m_szOptL;
    CWideString m_szOptN;
    CWideString m_szOptIC;
    CWideString m_szOptCN;
    int32_t m_fOptASMRT;
    CWideString m_szOptTC;
    int32_t m_fPopup;
    CWideString m_szOptX;
    CWideString m_szOptPS;
    int32_t m_fOptBSR;
    CWideString m_szOptRP;
    int32_t m_fEntryIconDlg;
};
