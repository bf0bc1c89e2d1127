// CSimAgentJobs: the jobs of one open session of the simulated progress-
// meter agent, scripted by a text file (JOVSIM_JOBS_FILE, else the HKLM
// "Software\JovSim" value JobsFile, else jobs.txt beside the agent's module).
//
// Script: one "key = value" a line, '#' starts a comment. "printer = name"
// (before the first job) limits the agent to that queue. "job <Windows job
// id>" starts a job; the keys after it describe it:
//   id = agent's job id (default 100 + position)     steps = TestJob answers
//   document, papersource, mediatype, papersize = texts (ids 23, 24-26)
//   paperids = three numbers (21)   status = bits (101)   sheets = two (102)
//   progress = current total (103)  value104 = one number (104)
//   wait = wait flags (203)         hostinfo = up to 34 byte values (4)
//   inkset = count then up to 31 values (22)
//   waitat = step flags: once TestJob has answered for that many steps the
//            wait flags are raised (repeatable, each at its own step; step
//            0: at the job's first TestJob); the job does not advance while
//            any flag raised this way is set. Clearing the flags (setting
//            203) lets it go on, deleting it (201 = 3) ends it.
// Numbers are decimal or 0x hex. A job is current until TestJob has
// answered 1 for its steps (a paused job does not advance) or it is deleted.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

struct SimAgentJob {
    DWORD winJobId = 0;
    DWORD agentJobId = 0;
    std::wstring document, paperSource, mediaType, paperSize;
    WORD paperIds[3] = {0, 0, 0};
    bool hasPaperIds = false;
    DWORD status = 0;
    DWORD sheets[2] = {0, 0};
    DWORD progress[2] = {0, 0};
    DWORD value104 = 0;
    bool hasValue104 = false;
    DWORD waitFlags = 0;
    struct WaitAt {
        DWORD step;
        DWORD flags;
        bool raised;
    };
    std::vector<WaitAt> waitAt;
    DWORD heldFlags = 0; // raised by waitat and not yet cleared
    BYTE hostInfo[34] = {};
    bool hasHostInfo = false;
    WORD inkSet[32] = {};
    bool hasInkSet = false;
    DWORD steps = 3;
    DWORD stepsDone = 0;
    DWORD deleteReason = 0;
    bool finished = false;
    bool started = false;
};

class CSimAgentJobs {
public:
    // Reads the script; false when it cannot be read.
    bool Load();
    bool LoadFromText(const std::string& text);
    // Whether the session may open this printer ("\\server\" part ignored).
    bool AcceptsPrinter(const wchar_t* printer) const;

    LONG Test() const;
    DWORD GetCurrentJob() const;
    LONG TestJob(DWORD job);
    LONG SetJobInfo(DWORD job, DWORD id, const BYTE* data, DWORD size);
    LONG GetJobInfo(DWORD job, DWORD id, BYTE* buffer, DWORD size, DWORD* needed) const;
    LONG StartProgress(DWORD job);
    LONG EndProgress(DWORD job);

    // The script file this process uses.
    static std::wstring ScriptPath();
    // Byte size the agent gives a job-information id it is set with
    // (texts 0 and 1: up to the terminator within limit).
    static DWORD SetSizeForId(DWORD id, const BYTE* data, DWORD limit);

private:
    SimAgentJob* Find(DWORD job);
    const SimAgentJob* Find(DWORD job) const;

    std::wstring m_printer;
    std::vector<SimAgentJob> m_jobs;
};
