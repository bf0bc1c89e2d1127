#include "LmwUiResource.h"

int CLmwUiResource::GetUiResourcePath(wchar_t* out, DWORD* size)
{
    if (!m_haveHandle || m_pfnGetLibraryPath == nullptr || out == nullptr || size == nullptr || *size == 0) {
        return -1;
    }
    DWORD capacity = *size;
    out[0] = L'\0';
    int result = m_pfnGetLibraryPath(m_lmwHandle, L"User Mode Printer Driver Information", L"JOV3UIRESModuleI", out,
                                     size);
    // Whatever the module did, the text stays terminated inside the buffer.
    out[capacity - 1] = L'\0';
    return result;
}
