// CProgressInfo: the status window's snapshot of the progress meter's job
// record, with its valid, complete and enable flags.
#pragma once

#include "ProgressJobInfo.h"

class CProgressInfo {
public:
    CProgressInfo();
    virtual ~CProgressInfo() {}

    // Record zeroed; valid 0, complete 0, enable 1.
    void Clear();
    // Copies the record in; valid 1, complete 0.
    void SetProgressData(const ProgressJobInfo& record);
    // 1 with a copy when valid and the record's progress is shown (dwParam
    // not 0) or force is 1; otherwise 0 and out zeroed.
    int GetProgressData(ProgressJobInfo* out, int force) const;
    // When valid: progress 100 of 100, value 104 read as 0, complete 1.
    void SetComplete();

    int IsValid() const { return m_valid; }
    int IsComplete() const { return m_complete; }
    void SetEnable(int enable) { m_enable = enable; }
    int IsEnable() const { return m_enable; }

private:
    ProgressJobInfo m_record;
    int m_valid;
    int m_complete;
    int m_enable;
};
