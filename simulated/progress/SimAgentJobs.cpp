/*
 * Turns a text script into a list of simulated print jobs and plays them back to a caller that
 * polls. Load finds and reads the script, LoadFromText rebuilds the list from it, and later calls
 * address a job by its agent id. No clock is involved: a TestJob call moves a job on by at most
 * one step, SetJobInfo can pause, release or finish it, and GetJobInfo reports the state reached.
 * Nothing here locks, so callers must keep calls on one object from overlapping.
 */
#include "SimAgentJobs.h"

#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <sstream>

namespace {

std::string Trim(const std::string& s)
{
    size_t b = s.find_first_not_of(" \t\r\n");
    if (b == std::string::npos)
        return std::string();
    size_t e = s.find_last_not_of(" \t\r\n");
    return s.substr(b, e - b + 1);
}

std::wstring Utf8ToWide(const std::string& s)
{
    // MultiByteToWideChar fails on a length of 0, so empty text is answered here. Passing the
    // length also keeps a terminating NUL out of the result.
    if (s.empty())
        return std::wstring();
    int n = MultiByteToWideChar(CP_UTF8, 0, s.data(), static_cast<int>(s.size()), nullptr, 0);
    std::wstring out(static_cast<size_t>(n), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, s.data(), static_cast<int>(s.size()), &out[0], n);
    return out;
}

// Base 0 accepts decimal, 0x hexadecimal and leading-zero octal: "16 0x10 010" gives 16, 16 and 8.
// A word that is no number gives 0.
std::vector<DWORD> Numbers(const std::string& s)
{
    std::vector<DWORD> out;
    std::istringstream in(s);
    std::string word;
    while (in >> word)
        out.push_back(static_cast<DWORD>(strtoul(word.c_str(), nullptr, 0)));
    return out;
}

// A UTF-16 text as the agent hands it out: terminated within 130 bytes.
void PutText(const std::wstring& text, std::vector<BYTE>& out)
{
    out.assign(130, 0);
    // At most 64 units, 128 bytes, are copied, so the last two of the 130 bytes stay zero and end
    // the text.
    size_t chars = text.size() < 64 ? text.size() : 64;
    memcpy(out.data(), text.data(), chars * sizeof(wchar_t));
}

template <class T>
void PutValues(const T* values, size_t count, std::vector<BYTE>& out)
{
    out.assign(reinterpret_cast<const BYTE*>(values),
               reinterpret_cast<const BYTE*>(values) + count * sizeof(T));
}

// Skips a leading server name, so "\\SRV\Q1" gives "Q1"; a name without the second separator comes
// back whole. The result points into the argument and lives only as long as it does.
const wchar_t* QueueName(const wchar_t* printer)
{
    if (printer[0] == L'\\' && printer[1] == L'\\') {
        const wchar_t* end = wcschr(printer + 2, L'\\');
        if (end)
            return end + 1;
    }
    return printer;
}

} // namespace

std::wstring CSimAgentJobs::ScriptPath()
{
    wchar_t path[MAX_PATH];
    DWORD n = GetEnvironmentVariableW(L"JOVSIM_JOBS_FILE", path, MAX_PATH);
    // For a value too long for the buffer the call returns the size needed, which fails this test,
    // and the search goes on to the registry.
    if (n > 0 && n < MAX_PATH)
        return path;
    DWORD size = sizeof(path);
    if (RegGetValueW(HKEY_LOCAL_MACHINE, L"Software\\JovSim", L"JobsFile", RRF_RT_REG_SZ, nullptr,
                     path, &size) == ERROR_SUCCESS && path[0])
        return path;
    // Looking up the address of this function finds the module that contains it, be it a library
    // or the program, so jobs.txt is sought beside that module. The reference count is unchanged,
    // so there is nothing to release.
    HMODULE self = nullptr;
    GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                       reinterpret_cast<LPCWSTR>(&CSimAgentJobs::ScriptPath), &self);
    n = GetModuleFileNameW(self, path, MAX_PATH);
    if (n == 0 || n >= MAX_PATH)
        return L"jobs.txt";
    std::wstring folder(path);
    size_t slash = folder.find_last_of(L'\\');
    return (slash == std::wstring::npos ? std::wstring() : folder.substr(0, slash + 1)) + L"jobs.txt";
}

bool CSimAgentJobs::Load()
{
    HANDLE file = CreateFileW(ScriptPath().c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                              nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return false;
    std::string text;
    char chunk[4096];
    DWORD got = 0;
    while (ReadFile(file, chunk, sizeof(chunk), &got, nullptr) && got > 0 && text.size() < (1u << 20))
        text.append(chunk, got);
    CloseHandle(file);
    return LoadFromText(text);
}

// Reads "key = value" lines, where a "job" line starts a job and the keys after it belong to that
// job. Lines without an equals sign and unknown keys are skipped, so the result is true for any
// text; an empty script gives no jobs and accepts every printer name.
bool CSimAgentJobs::LoadFromText(const std::string& text)
{
    m_jobs.clear();
    m_printer.clear();
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line)) {
        // A comment may start anywhere in a line, so a value cannot contain this character.
        size_t hash = line.find('#');
        if (hash != std::string::npos)
            line.resize(hash);
        line = Trim(line);
        if (line.empty())
            continue;
        if (line.compare(0, 4, "job ") == 0 || line == "job") {
            SimAgentJob job;
            job.winJobId = static_cast<DWORD>(strtoul(line.c_str() + 3, nullptr, 0));
            // Default ids count up from 100 in script order: 100, 101, 102. An "id" line replaces
            // the default and should stay unique and nonzero, since Find stops at the first match
            // and GetCurrentJob uses 0 for no job.
            job.agentJobId = 100 + static_cast<DWORD>(m_jobs.size());
            m_jobs.push_back(job);
            continue;
        }
        size_t eq = line.find('=');
        if (eq == std::string::npos)
            continue;
        std::string key = Trim(line.substr(0, eq));
        std::string value = Trim(line.substr(eq + 1));
        if (key == "printer") {
            m_printer = Utf8ToWide(value);
            continue;
        }
        if (m_jobs.empty())
            continue;
        SimAgentJob& job = m_jobs.back();
        std::vector<DWORD> n = Numbers(value);
        if (key == "id" && !n.empty()) job.agentJobId = n[0];
        else if (key == "document") job.document = Utf8ToWide(value);
        else if (key == "papersource") job.paperSource = Utf8ToWide(value);
        else if (key == "mediatype") job.mediaType = Utf8ToWide(value);
        else if (key == "papersize") job.paperSize = Utf8ToWide(value);
        else if (key == "paperids") {
            for (size_t i = 0; i < 3 && i < n.size(); ++i)
                job.paperIds[i] = static_cast<WORD>(n[i]);
            // The flag lets GetJobInfo tell a value the script gave from one it left out, for
            // which it answers 0. A short list still sets it and leaves the remaining elements as
            // they were.
            job.hasPaperIds = true;
        } else if (key == "status" && !n.empty()) job.status = n[0];
        else if (key == "sheets") {
            for (size_t i = 0; i < 2 && i < n.size(); ++i)
                job.sheets[i] = n[i];
        } else if (key == "progress") {
            for (size_t i = 0; i < 2 && i < n.size(); ++i)
                job.progress[i] = n[i];
        } else if (key == "value104" && !n.empty()) {
            job.value104 = n[0];
            job.hasValue104 = true;
        } else if (key == "wait" && !n.empty()) job.waitFlags = n[0];
        else if (key == "hostinfo") {
            for (size_t i = 0; i < 34 && i < n.size(); ++i)
                job.hostInfo[i] = static_cast<BYTE>(n[i]);
            job.hasHostInfo = true;
        } else if (key == "inkset") {
            for (size_t i = 0; i < 32 && i < n.size(); ++i)
                job.inkSet[i] = static_cast<WORD>(n[i]);
            job.hasInkSet = true;
        } else if (key == "waitat" && n.size() >= 2) {
            job.waitAt.push_back(SimAgentJob::WaitAt{n[0], n[1], false});
        } else if (key == "steps" && !n.empty()) job.steps = n[0];
    }
    return true;
}

bool CSimAgentJobs::AcceptsPrinter(const wchar_t* printer) const
{
    if (!printer)
        return false;
    // Only the queue names are compared, ignoring case, so a script for "Q1" also accepts
    // "\\SRV\Q1".
    return m_printer.empty() || _wcsicmp(QueueName(printer), QueueName(m_printer.c_str())) == 0;
}

SimAgentJob* CSimAgentJobs::Find(DWORD job)
{
    for (SimAgentJob& j : m_jobs)
        if (j.agentJobId == job)
            return &j;
    return nullptr;
}

const SimAgentJob* CSimAgentJobs::Find(DWORD job) const
{
    for (const SimAgentJob& j : m_jobs)
        if (j.agentJobId == job)
            return &j;
    return nullptr;
}

LONG CSimAgentJobs::Test() const
{
    return GetCurrentJob() != 0 ? 1 : 0;
}

// Jobs run in script order: the first unfinished one is current, and finishing it makes the next
// one current.
DWORD CSimAgentJobs::GetCurrentJob() const
{
    for (const SimAgentJob& j : m_jobs)
        if (!j.finished)
            return j.agentJobId;
    return 0;
}

// Polling is what drives a job. With steps 4, a progress total of 200 and no waits, four calls
// give 50, 100, 150 and 200, and the fifth finishes the job and returns 0.
LONG CSimAgentJobs::TestJob(DWORD id)
{
    SimAgentJob* job = Find(id);
    if (!job || job->finished)
        return 0;
    for (SimAgentJob::WaitAt& w : job->waitAt) {
        // Each wait is raised once, when the job reaches its step; without the raised mark, a
        // reason that was cleared would come back on the next poll.
        if (!w.raised && job->stepsDone >= w.step) {
            w.raised = true;
            job->waitFlags |= w.flags;
            job->heldFlags |= w.flags;
        }
    }
    // Bits cleared through SetJobInfo 203 drop out of the hold here. Flags from a "wait" line are
    // not put in heldFlags, so they are reported but do not stop the job.
    job->heldFlags &= job->waitFlags;
    if (job->heldFlags != 0)
        return 1; // waiting: no progress until the reason is cleared
    if (job->status & 0x10)
        return 1; // paused: no progress
    if (job->stepsDone >= job->steps) {
        job->finished = true;
        return 0;
    }
    ++job->stepsDone;
    if (job->steps > 0 && job->progress[1] > 0)
        job->progress[0] = static_cast<DWORD>(
            static_cast<unsigned long long>(job->progress[1]) * job->stepsDone / job->steps);
    return 1;
}

// Gives the byte count for callers that pass no size. Ids 0 and 1 are byte texts counted with
// their NUL, so "AB" gives 3; without a NUL the count stops at limit. Unknown ids give 0.
DWORD CSimAgentJobs::SetSizeForId(DWORD id, const BYTE* data, DWORD limit)
{
    if (!data)
        return 0;
    switch (id) {
    case 0: case 1: {
        DWORD n = 0;
        while (n < limit && data[n] != 0)
            ++n;
        return n < limit ? n + 1 : limit;
    }
    case 2: return 16;
    case 3: return 4;
    case 21: return 6;
    case 100: case 101: return 4;
    case 102: case 103: return 8;
    case 104: return 4;
    case 200: case 201: case 202: case 203: return 4;
    default: return 0;
    }
}

LONG CSimAgentJobs::SetJobInfo(DWORD id, DWORD info, const BYTE* data, DWORD size)
{
    SimAgentJob* job = Find(id);
    if (!job)
        return 0;
    DWORD value = 0;
    if (data && size >= 4)
        memcpy(&value, data, 4);
    switch (info) {
    case 201:
        if (size < 4)
            return 0;
        switch (value) {
        // Bit 0x10 of status is the pause that TestJob checks: 1 sets it, 2 clears it and 3
        // finishes the job. Other values change nothing but still answer 1.
        case 1: job->status |= 0x10; break;
        case 2: job->status &= ~0x10u; break;
        case 3: job->finished = true; break;
        default: break;
        }
        return 1;
    case 202:
        if (size < 4)
            return 0;
        job->deleteReason = value;
        return 1;
    case 203:
        if (size < 4)
            return 0;
        // Clears just the reasons named: flags 6 with value 2 leaves 4. The job moves again at a
        // later TestJob, once no held bit is left.
        job->waitFlags &= ~value;
        return 1;
    default:
        return 1;
    }
}

LONG CSimAgentJobs::GetJobInfo(DWORD id, DWORD info, BYTE* buffer, DWORD size, DWORD* needed) const
{
    if (needed)
        *needed = 0;
    const SimAgentJob* job = Find(id);
    if (!job)
        return 0;
    std::vector<BYTE> out;
    switch (info) {
    case 3: PutValues(&job->winJobId, 1, out); break;
    case 4:
        if (!job->hasHostInfo)
            return 0;
        PutValues(job->hostInfo, 34, out);
        break;
    case 21:
        if (!job->hasPaperIds)
            return 0;
        PutValues(job->paperIds, 3, out);
        break;
    case 22:
        if (!job->hasInkSet)
            return 0;
        PutValues(job->inkSet, 32, out);
        break;
    case 23: PutText(job->document, out); break;
    case 24: PutText(job->paperSource, out); break;
    case 25: PutText(job->mediaType, out); break;
    case 26: PutText(job->paperSize, out); break;
    case 101: PutValues(&job->status, 1, out); break;
    case 102: PutValues(job->sheets, 2, out); break;
    case 103: PutValues(job->progress, 2, out); break;
    case 104:
        if (!job->hasValue104)
            return 0;
        PutValues(&job->value104, 1, out);
        break;
    case 202: PutValues(&job->deleteReason, 1, out); break;
    case 203: PutValues(&job->waitFlags, 1, out); break;
    default: return 0;
    }
    // The size is reported before the buffer is checked, so a null or short buffer returns 0 but
    // tells the caller what to provide: a document text with 100 bytes offered gives 0 and needed
    // 130.
    DWORD need = static_cast<DWORD>(out.size());
    if (needed)
        *needed = need;
    if (!buffer || size < need)
        return 0;
    memcpy(buffer, out.data(), need);
    return 1;
}

LONG CSimAgentJobs::StartProgress(DWORD id)
{
    SimAgentJob* job = Find(id);
    if (!job)
        return 0;
    job->started = true;
    return 1;
}

// Ends the job whatever steps, waits or pause remain. It stays in the list, so GetJobInfo can
// still read it.
LONG CSimAgentJobs::EndProgress(DWORD id)
{
    SimAgentJob* job = Find(id);
    if (!job)
        return 0;
    job->finished = true;
    return 1;
}
