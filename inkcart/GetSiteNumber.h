// The shop site number of the ordering service, which the second
// generation of the ink pop-up puts into its ordering address.
#pragma once

#include "WideString.h"

// The first non-empty of: key SiteNo of section ShopInfo of the file
// "\KAVRI\NUVIRAJP.DAT" in the common application-data folder; the value
// SiteNo of HKLM "software\KAVRI\NUVIRA_JP" (taken, also when empty, when
// the key opens); the key NuviraJpSiteNum of the model's section of the
// profile (only when both arguments are given). Empty when none.
CWideString GetSiteNumber(const wchar_t* modelId, const wchar_t* profilePath);
