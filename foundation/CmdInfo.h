// CCmdInfo: every switch of one start of a program of the system, and the
// writer of command files. A command file is UTF-16LE text without a
// byte-order mark, one switch per line, each line ending with LF alone;
// string values stand in double quotes after the switch and a blank.
#pragma once

#include "CmdLine.h"

#include <cstdint>

class CCmdInfo : public CCmdLine {
public:
    // Limits of the reading side.
    static const int kTokenBuffer = 260;        // name and value buffers of ParseCommandLine
    static const int kMaxSwitchName = 79;       // longer switch names are cut (they match nothing)
    static const int kMaxSwitches = 256;        // switches read from one text
    static const int kMaxFileDepth = 8;         // nested "/FU" command files
    static const DWORD kMaxFileBytes = 0x10000; // larger command files are refused

    CCmdInfo();
    // Stores the command line and parses it (the result is ignored; call
    // ParseCommandLine again to see it).
    explicit CCmdInfo(const wchar_t* commandLine);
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

    // Parses m_szCmdLine into the members. A "/FU" command file is read
    // (a full path as given, a bare name in the temporary folder only), its
    // text replaces m_szCmdLine and is parsed in turn; it is deleted after
    // reading unless /EF is set. Then driver, port and model ID are
    // completed from the spooler and the set-up data. 1 done; 0 when a
    // command file was named but could not be read (too large, not UTF-16
    // text, missing, outside the allowed places, nested too deep).
    int ParseCommandLine();
    // The n-th switch (from 0) of m_szCmdLine: its name (cut to 79
    // characters) and its value, either "/NAME<len> \"<len characters>\""
    // or "/NAME \"value\"". -1 when there is no n-th switch, or its name or
    // value does not fit its buffer, or a length prefix finds no opening
    // quote (both buffers emptied); else the length prefix, or without one
    // the length of the quoted value.
    int GetToken(int n, wchar_t* name, int nameSize, wchar_t* value, int valueSize) const;
    // The decimal length prefix of the stretch from position up to the
    // first NUL, LF, double quote or '/' (other characters are skipped);
    // 0 when there is none. position becomes the last character of the
    // stretch (unchanged when the stretch is empty).
    static int GetLengthPrefix(const wchar_t* text, int length, int& position);
    // Stores one switch (names compared ignoring ASCII case; unknown names
    // are ignored).
    void ParseParam(const wchar_t* name, const wchar_t* value);
    // 1 when driver and port are known (asking the spooler when either is
    // missing); 0 otherwise.
    int FillPrinterInfo();
    // 1 when the model ID is known (taken from the driver's set-up data
    // when missing); 0 otherwise.
    int FillModelID();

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

private:
    // The switches of m_szCmdLine and the command files they name; depth
    // counts the files already followed.
    int ParseText(int depth);
};
