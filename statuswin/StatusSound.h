// CStatusSound: plays the sound of a status (a WAVE resource, ids
// 16000-16011) from the model's sound module (profile value WAVRES of the
// language section), or from the user-interface resource library when the
// model names none.
#pragma once

#include "WideString.h"

#include <windows.h>

// The sound call of the player; tests replace it to see what is played.
struct StatusSoundServices {
    BOOL (*PlaySound)(const wchar_t* sound, HMODULE module, DWORD flags);
};
// Replaces the services (null: back to PlaySoundW).
void SetStatusSoundServices(const StatusSoundServices* services);

class CStatusSound {
public:
    // The flags of every status sound: from a resource, asynchronous, not
    // while another sound plays, and no default sound when it is missing.
    static const DWORD kPlayFlags = 0x42007; // SND_RESOURCE | SND_NOWAIT | SND_NODEFAULT | SND_ASYNC

    explicit CStatusSound(const wchar_t* modelId);
    virtual ~CStatusSound();
    CStatusSound(const CStatusSound&) = delete;
    CStatusSound& operator=(const CStatusSound&) = delete;

    int IsReady() const { return m_ready; }
    // Starts the sound; its result (non-zero: started) is remembered. 0 when
    // not ready.
    int Play(int soundId);
    // Ends a sound that the last Play started.
    void Stop();

    HMODULE GetSoundModule() const { return m_soundModule; }
    // Whether the sound module is a library of its own (freed at the end).
    bool OwnsSoundModule() const { return m_ownsModule; }

private:
    CWideString m_profilePath;
    CWideString m_languageSection;
    int m_ready;
    int m_lastPlay;
    HMODULE m_soundModule;
    bool m_ownsModule;
    CWideString m_installPath;
};
