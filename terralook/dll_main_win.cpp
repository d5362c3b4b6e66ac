#include <windows.h>

// The library needs no set-up or clean-up for processes or threads.
BOOL WINAPI DllMain(HINSTANCE, DWORD, LPVOID) {
    return TRUE;
}
