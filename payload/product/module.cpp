// Sample DLL for the installer's test payload: the shell extension and the
// format modules. It loads and unloads and offers no class objects.
#include <windows.h>

extern "C" BOOL WINAPI VornDllMain(HINSTANCE, DWORD, LPVOID)
{
    return TRUE;
}

extern "C" __declspec(dllexport) HRESULT WINAPI DllGetClassObject(REFCLSID, REFIID, LPVOID *object)
{
    *object = nullptr;
    return CLASS_E_CLASSNOTAVAILABLE;
}

extern "C" __declspec(dllexport) HRESULT WINAPI DllCanUnloadNow()
{
    return S_OK;
}
