#pragma once

// Terralook: looks up the two-letter country code that a web service answers with.
// The library's whole interface is this one function.

#if defined(_WIN32)
#define TERRALOOK_CALL __stdcall
#if defined(TERRALOOK_BUILDING)
// terralook.def alone names the export: a dllexport here would add the decorated
// fnTerralook@4 of 32-bit __stdcall beside it.
#define TERRALOOK_API
#else
#define TERRALOOK_API __declspec(dllimport)
#endif
#else
#define TERRALOOK_CALL
#define TERRALOOK_API __attribute__((visibility("default")))
#endif

#ifdef __cplusplus
extern "C" {
#endif

// Fetches address and returns the country code in its reply as two lower-case letters (one
// when the reply's first letter is its last byte, none when it holds no letter). The result
// lives in one static buffer of the library, shared by all callers and threads: read it
// before the next call and never free it. A failed call (no address, unreachable, an error
// status, a reply that is empty, longer than 10 bytes or holds a byte 0xFF) returns the
// buffer unchanged.
TERRALOOK_API const char* TERRALOOK_CALL fnTerralook(const char* address);

#ifdef __cplusplus
}
#endif
