// CThreadValue<T>: one small value for each thread (a count, a pointer), in a
// thread-local slot of the system that the module takes at its first use and
// gives back when the module is unloaded.
//
// Not the compiler's thread_local: with mingw each library that uses it
// takes a slot at every load and never gives it back, and Wine has about a
// thousand slots per process, so a host that loads and unloads the library
// often enough runs out of them. Declare a CThreadValue at namespace scope:
// it is set up before any code runs (constant initialisation), so even the
// constructors of other static objects may use it.
#pragma once

#include <windows.h>

#include <atomic>
#include <cstring>
#include <type_traits>

template <class T>
class CThreadValue {
    static_assert(sizeof(T) <= sizeof(void*) && std::is_trivially_copyable<T>::value,
                  "a thread value fits in a pointer");

public:
    constexpr CThreadValue() : m_slot(TLS_OUT_OF_INDEXES) {}
    ~CThreadValue()
    {
        const DWORD slot = m_slot.exchange(TLS_OUT_OF_INDEXES);
        if (slot != TLS_OUT_OF_INDEXES)
            TlsFree(slot);
    }
    CThreadValue(const CThreadValue&) = delete;
    CThreadValue& operator=(const CThreadValue&) = delete;

    // This thread's value; T() until the thread sets one.
    T Get() const
    {
        const DWORD slot = m_slot.load();
        T value = T();
        if (slot != TLS_OUT_OF_INDEXES) {
            void* raw = TlsGetValue(slot);
            std::memcpy(&value, &raw, sizeof(T));
        }
        return value;
    }
    // False only when the process has no slot left.
    bool Set(T value)
    {
        const DWORD slot = Slot();
        if (slot == TLS_OUT_OF_INDEXES)
            return false;
        void* raw = nullptr;
        std::memcpy(&raw, &value, sizeof(T));
        return TlsSetValue(slot, raw) != FALSE;
    }

private:
    DWORD Slot()
    {
        DWORD slot = m_slot.load();
        if (slot != TLS_OUT_OF_INDEXES)
            return slot;
        const DWORD mine = TlsAlloc();
        if (mine == TLS_OUT_OF_INDEXES)
            return TLS_OUT_OF_INDEXES;
        if (m_slot.compare_exchange_strong(slot, mine))
            return mine;
        TlsFree(mine); // another thread took one first
        return slot;
    }

    std::atomic<DWORD> m_slot;
};
