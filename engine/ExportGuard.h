// The boundary of an export: an integer thrown inside becomes the export's
// result, any other exception and any hardware fault become -99.
#pragma once

#include "ExportResult.h"
#include "FaultGuard.h"

class CExportGuard {
public:
    template <class F>
    static int Run(F&& body)
    {
        return CFaultGuard::Run(
            [&body]() -> int {
                try {
                    return body();
                } catch (int code) {
                    return code;
                }
            },
            PR_ERR_UNEXPECTED);
    }
};
