// CZxCallGroup: the library users (CZxApi) that one piece of work makes on
// its thread, so that whoever waits for the work can give up all of its
// calls at once when the work outlives its bound. A user made on a thread
// while a group is the thread's current one belongs to it for its whole
// life; once the group is abandoned, every call of its users, those in
// progress and later ones, answers -10 at once (each call that was inside
// the library finishes alone on its helper), so the work comes to its end
// without waiting for a printer that does not answer.
#pragma once

#include <windows.h>

#include <atomic>
#include <mutex>
#include <set>

class CZxApi;

class CZxCallGroup {
public:
    // A new group with one share (the creator's); null without memory.
    static CZxCallGroup* Create();
    void AddRef();
    void Release();

    // Gives up the calls of every user, now and later.
    void Abandon();
    bool IsAbandoned() const { return m_abandoned.load(); }

    // Waits ms, or less once the group (null: none, the whole wait) is
    // abandoned: true when it was.
    static bool Pause(const CZxCallGroup* group, DWORD ms);

    // The calling thread's current group (null when none), and whether it
    // was abandoned.
    static CZxCallGroup* Current();
    static bool CurrentIsAbandoned();

    // Makes the group the thread's current one for the scope's life (null:
    // no group).
    class Scope {
    public:
        explicit Scope(CZxCallGroup* group);
        ~Scope();
        Scope(const Scope&) = delete;
        Scope& operator=(const Scope&) = delete;

    private:
        CZxCallGroup* m_previous;
    };

    // A user made on a thread with this group joins it (one share of the
    // group each, given back as it leaves).
    void Join(CZxApi* user);
    void Leave(CZxApi* user);

private:
    CZxCallGroup() = default;
    ~CZxCallGroup() = default;

    LONG m_refs = 1;
    std::atomic<bool> m_abandoned{false};
    std::mutex m_lock; // the users, and abandoning them
    std::set<CZxApi*> m_users;
};
