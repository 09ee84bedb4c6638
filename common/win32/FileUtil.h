// File helpers the bridge, the UI library and the programs share.
#pragma once

#include <string>

// Deletes a file, clearing its read-only attribute first. True when the file
// is gone afterwards (also when it never existed).
bool RemoveFileEvenIfReadOnly(const std::wstring& path);

// Clears a file's read-only bit, so it can be replaced or changed later. The
// second form takes the attributes just read (INVALID_FILE_ATTRIBUTES: no file).
void ClearReadOnly(const std::wstring& path);
void ClearReadOnly(const std::wstring& path, unsigned long attributes);

bool FileExists(const std::wstring& path);
bool FolderExists(const std::wstring& path);

// Creates a folder and every missing parent; true when it exists afterwards.
bool CreateFolderTree(const std::wstring& path);

// True when Windows opens `name` as a device whatever folder it is in: its
// part before the first dot, blanks at its end ignored, is CON, PRN, AUX,
// NUL, CONIN$, CONOUT$, COM1-COM9 or LPT1-LPT9 (also the superscript digits),
// case ignored; "con.txt" and "NUL .zip" are devices too.
bool IsDeviceFileName(const std::wstring& name);
