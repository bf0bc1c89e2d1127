/*
 * Keeps a copy of the latest job record and hands it out only while it is valid and either shown
 * by its dwParam or forced; otherwise a reader gets zeros.
 */
#include "ProgressInfo.h"

#include <cstring>

#include "TraceLog.h"

CProgressInfo::CProgressInfo()
{
    Clear();
}

void CProgressInfo::Clear()
{
    memset(&m_record, 0, sizeof(m_record));
    m_valid = 0;
    m_complete = 0;
    m_enable = 1;
}

void CProgressInfo::SetProgressData(const ProgressJobInfo& record)
{
    m_record = record;
    m_valid = 1;
    m_complete = 0;
}

int CProgressInfo::GetProgressData(ProgressJobInfo* out, int force) const
{
    CTraceLog trace(L"CProgressInfo::GetProgressData");
    if (m_valid) {
        trace.Printf(L"JobInfo Enable: Progressmeter %s\n", m_record.dwParam != 0 ? L"Enable" : L"Disable");
        if (m_record.dwParam != 0 || force == 1) {
            if (out)
                *out = m_record;
            return 1;
        }
    } else {
        trace.Printf(L"JobInfo Disable\n");
    }
    if (out)
        memset(out, 0, sizeof(*out));
    return 0;
}

void CProgressInfo::SetComplete()
{
    if (!m_valid)
        return;
    // Both counts become 100, so current equals total whatever the job's real total was; without a
    // valid record nothing is marked.
    m_record.dwProgress[0] = 100;
    m_record.dwProgress[1] = 100;
    m_record.bInfo104Read = 1;
    m_record.dwInfo104 = 0;
    m_complete = 1;
}
