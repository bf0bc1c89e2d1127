// Shared set-up of the ink-ordering tests: the monitor state holds one of
// the simulated printers, whose monitored-printer entry is a key of this
// test program below HKEY_CURRENT_USER; the driver's ordering key (HKLM)
// gets its test values back at the end.
#pragma once

#include "BaseInfo.h"
#include "MonitorState.h"
#include "SimFixture.h"

#include <gtest/gtest.h>

#include <string>

class InkOrderEnv : public ::testing::Test {
public:
    static std::wstring TestRoot();       // below HKEY_CURRENT_USER
    static std::wstring EntryKey();       // TestRoot() + "\P0000000000000007"
    static std::wstring DriverOrderKey(); // HKLM key of the first driver

protected:
    void SetUp() override;
    void TearDown() override;

    // Stores the printer in the monitor state (profile given or found).
    void UsePrinter(const wchar_t* printer, const wchar_t* driver, const wchar_t* modelId,
                    const wchar_t* profile = nullptr);
    // HKLM values of the first driver's ordering key (null deletes).
    void SetDriverString(const wchar_t* name, const wchar_t* value);
    void SetDriverDword(const wchar_t* name, const DWORD* value);
    void SetEntryDword(const wchar_t* name, DWORD value);
    void DeleteEntryValue(const wchar_t* name);
    bool EntryDword(const wchar_t* name, DWORD* value);
};
