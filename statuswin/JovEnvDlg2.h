// CJovEnvDlg2: the monitoring preferences of a model that offers ink
// ordering (template 101): the preferences of CJovEnvDlg with the ordering
// pop-up switch (31036), the promotion banner switch (31037) and the ink
// pop-up check (31038).
#pragma once

#include "JovEnvDlg.h"

class CJovEnvDlg2 : public CJovEnvDlg {
public:
    enum {
        TemplateId2 = 101,
        ItemOrderPopup = 31036,
        ItemBanner = 31037,
        ItemEnvCheck = 31038,
        StringBanner = 250,
        StringEnvCheck = 260,
    };

    explicit CJovEnvDlg2(HWND parent);

    int GetFromReg() override;
    int SetToReg() override;
    ~CJovEnvDlg2() override;
    void LoadResourceDll() override;
    void UpdateData(int toFields) override;
    INT_PTR DoModal() override;
    BOOL OnInitDialog() override;
    UINT GetTemplateId() const override { return TemplateId2; }

    DWORD GetIoEnablePopup() const { return m_ioEnablePopup; }
    DWORD GetBanner() const { return m_snGetBanner; }
    DWORD GetEnvCheck() const { return m_envCheck; }
    int IsIoUrlMissing() const { return m_ioUrlMissing; }

private:
    CWideString IoUrlKeyPath() const;

    int m_ioUrlMissing;
    int m_promotionHidden;
    int m_bannerCheckEnabled;
    DWORD m_ioEnablePopup;
    DWORD m_snGetBanner;
    int m_icJpBoxMissing;
    DWORD m_envCheck;
};
