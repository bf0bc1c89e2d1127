// Switches the driver's registry redirection off when the scope ends, for
// the exports that switch it on for their own duration.
#pragma once

#include "QDRGIORegistry.h"

class CRedirectionScope {
public:
    CRedirectionScope() = default;
    ~CRedirectionScope() { QDRGIORegistry::Terminate(); }
    CRedirectionScope(const CRedirectionScope&) = delete;
    CRedirectionScope& operator=(const CRedirectionScope&) = delete;
};
