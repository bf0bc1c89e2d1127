// CCmdLine: the command-line text that the tray program's parser reads.
#pragma once

#include "WideString.h"

class CCmdLine {
public:
    CCmdLine() {}
    virtual ~CCmdLine() {}

    CWideString m_szCmdLine;
};
