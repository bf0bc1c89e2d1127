/*
 * Fills and empties the narrow entry table through a module handle it only borrows, so Bind fails
 * while that handle is null.
 */
#include "DrvRegLoaderA.h"

const WORD CDrvRegLoaderA::kOrdinals[CDrvRegFuncsA::Count] = {1, 3, 5, 8, 10, 12, 14, 16, 18, 7, 20};

CDrvRegLoaderA::CDrvRegLoaderA(HMODULE* module) : m_module(module), m_funcs{}
{
}

CDrvRegLoaderA::~CDrvRegLoaderA() = default;

bool CDrvRegLoaderA::Bind()
{
    return BindTable(*m_module, kOrdinals, m_funcs.slot, CDrvRegFuncsA::Count);
}

void CDrvRegLoaderA::Release()
{
    for (FARPROC& entry : m_funcs.slot)
        entry = nullptr;
}
