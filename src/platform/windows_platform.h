// What the Windows twins of the host services share: CP437 texts and host paths for the
// wide API, the system's error texts, and the console state put back at exit and on
// Ctrl-C.
#pragma once

#include <windows.h>

#include <string>

#include "platform/host_path.h"

// A text the programs hold as CP437 bytes (DOS names, the environment's texts) as UTF-16
// for the wide API.
std::wstring WideText(const std::string& text);
// A text from the wide API as CP437 bytes; a character CP437 lacks becomes "?", which no
// file name holds.
std::string NarrowText(const wchar_t* text, size_t length);
std::string NarrowText(const std::wstring& text);

// A host path's text as UTF-16 for the wide API. Host paths carry Windows' names as
// UTF-8, every character kept (a lone surrogate, which Windows allows in a name, as its
// own three bytes), so that a path read from Windows names the same file when given back.
std::wstring WidePath(const std::string& host_text);
std::wstring WidePath(const HostPath& path);
// A path or name from the wide API as a host path's text.
std::string HostText(const wchar_t* text, size_t length);
std::string HostText(const std::wstring& text);

// The system's text for an error code, without its final period and line end.
std::string ErrorText(DWORD error);
// Fills `err` with the text of `error` and returns false.
bool FailWith(std::string* err, DWORD error);

// The console's modes and code pages as they were before the program changed them, put
// back at exit and by the Ctrl-C handler. Each setter records the old value once.
void NoteConsoleOutputChanged(HANDLE output, DWORD old_mode, UINT old_code_page,
                              UINT old_input_code_page);
// The input mode during a single-key wait; `changed` false once it is back.
void NoteConsoleInputChanged(HANDLE input, DWORD old_mode, bool changed);
// Puts back everything noted; safe from the handler's thread.
void RestoreConsole();
// Installs the Ctrl-C, Ctrl-Break and console-close handler, once (interrupt_win.cpp).
void InstallConsoleHandler();
