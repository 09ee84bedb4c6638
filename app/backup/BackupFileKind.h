// Whether a backup file on this PC is what its item needs: a vCard file for
// the contacts (".vcf"), an XML document for the messages (".xml"), a JSON
// array for the call records (".vcl"). An empty file, one of another kind or
// one cut short is damaged: pushed to the phone, it would restore nothing
// and be taken for a success. A whole file holding no records is fine.
// Only the file's head and tail are read, so a large file costs nothing.
#pragma once

#include <string>

// True when the file of item `bit` (1, 2 or 4) can be opened and has its
// item's form; false for a missing file too.
bool BackupFileIntact(const std::wstring& file, int bit);
