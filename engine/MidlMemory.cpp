// Memory routines that the RPC run time calls for the engine's client stubs.
#include <windows.h>
#include <rpc.h>
#include <rpcndr.h>

extern "C" void* __RPC_USER MIDL_user_allocate(size_t size)
{
    return HeapAlloc(GetProcessHeap(), 0, size ? size : 1);
}

extern "C" void __RPC_USER MIDL_user_free(void* block)
{
    if (block)
        HeapFree(GetProcessHeap(), 0, block);
}
