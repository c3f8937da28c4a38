// A reference-counting pointer to a COM interface.
//
// Just what the speech code needs from such a pointer: it owns one reference,
// releases it when cleared, reassigned or destroyed, and hands out the
// address of its slot for the out-parameter of a creating call.
#pragma once

#include <unknwn.h>

#include <cassert>

template <class T> class CComPtr {
  public:
    CComPtr() = default;
    CComPtr(const CComPtr& other) : m_p(other.m_p) {
        if (m_p)
            m_p->AddRef();
    }
    CComPtr& operator=(const CComPtr& other) {
        if (other.m_p)
            other.m_p->AddRef();
        Release();
        m_p = other.m_p;
        return *this;
    }
    ~CComPtr() { Release(); }

    // Drops the reference held, if any, and leaves the pointer null.
    void Release() {
        T* p = m_p;
        m_p = nullptr;
        if (p)
            p->Release();
    }

    // The slot for a call that hands out a new reference.  Only valid on a
    // null pointer, so that no reference is overwritten unreleased.
    T** operator&() {
        assert(!m_p);
        return &m_p;
    }

    // Hands the reference held over to the caller, leaving the pointer null.
    T* Detach() {
        T* p = m_p;
        m_p = nullptr;
        return p;
    }

    T* operator->() const { return m_p; }
    operator T*() const { return m_p; }
    T* Get() const { return m_p; }
    bool IsNull() const { return m_p == nullptr; }

  private:
    T* m_p = nullptr;
};
