// Watching a test program's own calls into kernel32 (or another DLL): its import of a
// function is pointed at a spy, which goes on to the real function.  Only
// the calls this executable makes itself are seen (the program's modules
// are linked into it statically), not those a system DLL makes inside.
#pragma once

#include <windows.h>

#include <cstring>

// Points this executable's import of `pszDll`'s `pszName` at `pfnSpy`;
// returns the function it pointed at, or null when there is no such import.
inline void* PatchImport(const char* pszName, void* pfnSpy, const char* pszDll = "kernel32.dll") {
    auto* pBase = reinterpret_cast<BYTE*>(GetModuleHandleW(nullptr));
    auto* pDos = reinterpret_cast<IMAGE_DOS_HEADER*>(pBase);
    auto* pNt = reinterpret_cast<IMAGE_NT_HEADERS*>(pBase + pDos->e_lfanew);
    const IMAGE_DATA_DIRECTORY& dir =
        pNt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT];
    auto* pDesc = reinterpret_cast<IMAGE_IMPORT_DESCRIPTOR*>(pBase + dir.VirtualAddress);
    for (; pDesc->Name; pDesc++) {
        if (lstrcmpiA(reinterpret_cast<char*>(pBase + pDesc->Name), pszDll) != 0)
            continue;
        auto* pNames = reinterpret_cast<IMAGE_THUNK_DATA*>(pBase + pDesc->OriginalFirstThunk);
        auto* pSlots = reinterpret_cast<IMAGE_THUNK_DATA*>(pBase + pDesc->FirstThunk);
        for (; pNames->u1.AddressOfData; pNames++, pSlots++) {
            if (IMAGE_SNAP_BY_ORDINAL(pNames->u1.Ordinal))
                continue;
            auto* pByName =
                reinterpret_cast<IMAGE_IMPORT_BY_NAME*>(pBase + pNames->u1.AddressOfData);
            if (std::strcmp(reinterpret_cast<char*>(pByName->Name), pszName) != 0)
                continue;
            void* pfnOld = reinterpret_cast<void*>(pSlots->u1.Function);
            DWORD dwOld;
            VirtualProtect(&pSlots->u1.Function, sizeof pSlots->u1.Function, PAGE_READWRITE,
                           &dwOld);
            pSlots->u1.Function = reinterpret_cast<ULONG_PTR>(pfnSpy);
            VirtualProtect(&pSlots->u1.Function, sizeof pSlots->u1.Function, dwOld, &dwOld);
            return pfnOld;
        }
    }
    return nullptr;
}

// Patches once: `*ppfnReal` keeps the real function for the spy to call.
template <class F> void Patch(const char* pszName, F pfnSpy, F* ppfnReal) {
    if (!*ppfnReal)
        *ppfnReal = reinterpret_cast<F>(PatchImport(pszName, reinterpret_cast<void*>(pfnSpy)));
}
