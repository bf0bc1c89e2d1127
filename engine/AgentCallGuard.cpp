/*
 * Forwards guarded calls and the last exception code to CFaultGuard, keeping no state itself.
 */
#include "AgentCallGuard.h"

#include "FaultGuard.h"

LONG_PTR CAgentCallGuard::Run(CallFunction fn, void* context, LONG_PTR fallback)
{
    return CFaultGuard::RunCall(fn, context, fallback, CFaultGuard::AnyException);
}

DWORD CAgentCallGuard::GetLastExceptionCode()
{
    return CFaultGuard::GetLastFaultCode();
}
