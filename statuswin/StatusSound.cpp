/*
 * Finds the module that holds the sounds once, in the constructor, and later plays its resources
 * by id. The lookups build on each other: profile path, language section, install path, module. A
 * step that fails returns early with m_ready still 0, which makes Play return 0 and Stop do
 * nothing. Sound calls go through g_services, which the players share.
 */
#include "StatusSound.h"

#include "DriverEnvironment.h"
#include "ModelProfile.h"
#include "MonitorState.h"
#include "TraceLog.h"

#include <mmsystem.h>

namespace {

BOOL DefaultPlaySound(const wchar_t* sound, HMODULE module, DWORD flags)
{
    return PlaySoundW(sound, module, flags);
}

const StatusSoundServices kDefaultServices = {&DefaultPlaySound};
StatusSoundServices g_services = kDefaultServices;

// Ties the literal in the header to the mmsystem.h flags, which the header does not include.
static_assert((SND_RESOURCE | SND_NOWAIT | SND_NODEFAULT | SND_ASYNC) == CStatusSound::kPlayFlags,
              "status sound flags");

} // namespace

void SetStatusSoundServices(const StatusSoundServices* services)
{
    // A table without a function also brings back the default, so g_services.PlaySound is never
    // null. The table is copied, so the caller's need not outlive the call.
    g_services = services && services->PlaySound ? *services : kDefaultServices;
}

CStatusSound::CStatusSound(const wchar_t* modelId)
    : m_ready(0), m_lastPlay(0), m_soundModule(nullptr), m_ownsModule(false)
{
    CTraceLog trace(L"CStatusSound::CStatusSound");
    CBaseInfo& info = GetMonitorState().GetBaseInfo();
    const wchar_t* model = modelId ? modelId : L"";

    wchar_t path[MAX_PATH] = {};
    if (!GetProfilePath(path, MAX_PATH, info.GetDriverName(), model, info.GetPrinterName()) || !path[0])
        return;
    m_profilePath = path;

    wchar_t section[MAX_PATH] = {};
    int size = MAX_PATH;
    if (SelectLanguageSection(section, &size, m_profilePath) < 0)
        return;
    m_languageSection = section;

    wchar_t install[MAX_PATH] = {};
    if (!GetInstallPath(install, MAX_PATH, info.GetDriverName(), model, info.GetPrinterName()) || !install[0])
        return;
    m_installPath = install;

    wchar_t library[MAX_PATH] = {};
    GetPrivateProfileStringW(m_languageSection, L"WAVRES", L"", library, MAX_PATH, m_profilePath);
    if (library[0]) {
        // The two parts are joined without a separator, so the install path has to end in a
        // backslash.
        CWideString full = m_installPath;
        full += library;
        trace.Printf(L"sound module : %s\n", full.GetText());
        m_soundModule = LoadLibraryW(full);
        // Only a library loaded here is freed by the destructor. When loading fails there is no
        // fall back to the resource module, and the player stays not ready.
        m_ownsModule = m_soundModule != nullptr;
    } else {
        m_soundModule = GetMonitorState().GetResourceModule();
    }
    m_ready = m_soundModule ? 1 : 0;
}

CStatusSound::~CStatusSound()
{
    if (m_ownsModule && m_soundModule)
        FreeLibrary(m_soundModule);
    m_soundModule = nullptr;
}

int CStatusSound::Play(int soundId)
{
    if (!m_ready)
        return 0;
    m_lastPlay = g_services.PlaySound(MAKEINTRESOURCEW(soundId), m_soundModule, kPlayFlags) ? 1 : 0;
    return m_lastPlay;
}

void CStatusSound::Stop()
{
    if (!m_ready || !m_lastPlay)
        return;
    // Purging only after a successful Play, and clearing the result, makes a second Stop do
    // nothing.
    g_services.PlaySound(nullptr, nullptr, SND_PURGE);
    m_lastPlay = 0;
}
