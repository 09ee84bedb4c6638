// The list of phone backups kept on this PC, "data\DataBackRes.xml" in the
// program folder: <config> holds one <Element time phoneName pathDir> per
// backup, oldest first. Texts are stored in the ANSI code page, as the
// program holds them (other readers of the list rely on it); lists that
// earlier builds wrote in UTF-8 are still read.
// The first child element of <config> is read as an entry whatever its name,
// and a rewrite keeps every child and attribute it parsed, so a hand-edited
// list loses nothing. Every change is written to a temporary file and moved
// over the list, so an interrupted write never leaves half a list.
#pragma once

#include <string>
#include <string_view>
#include <vector>

// One backup, in the fixed narrow fields the backup window works with (ANSI
// code page, NUL-terminated, cut at a whole character when too long).
struct BackupRecord {
    char time[30];        // the 19-character backup stamp
    char phoneName[50];   // the phone's name as the main window shows it
    char path[260];       // BackupPath\stamp\stamp: the files are path + ".vcf", ".xml", ".vcl"
};
static_assert(sizeof(BackupRecord) == 340, "BackupRecord is three fixed fields");

BackupRecord MakeBackupRecord(std::string_view time, std::string_view phoneName, std::string_view path);
// The entry of a completed backup from one of its files
// ("<folder>\<stamp>\<stamp>.<ext>"): time the stamp, path the file without
// its extension. False when the path has no extension.
bool BackupRecordOfFile(const std::wstring& localFile, std::string_view phoneName, BackupRecord& record);

// Which of the backup's files are still on disk, by item bit: 1 contacts
// (".vcf"), 2 messages (".xml"), 4 call records (".vcl").
int BackupFileMask(const BackupRecord& record);

// The list file of this installation.
std::wstring BackupListPath();

// Writes a new, empty list (the declaration and an empty <config>).
bool CreateBackupList(const std::wstring& file);
// Reads every entry, with the entries still waiting to be written to the
// list (see ListBackupRecord); false (and only the waiting entries) when the
// file is missing, empty, held by another program or not a list. A list
// read well is written back with the waiting entries added.
bool LoadBackupList(const std::wstring& file, std::vector<BackupRecord>& records);
// Adds the record as the last entry. False, with the file untouched, when
// the list cannot be read or written.
bool AppendBackupRecord(const std::wstring& file, const BackupRecord& record);
// Lists a completed backup: appends it, creating the list when missing.
// When the list cannot be read or written now (another program holds it),
// the entry is kept and written by the next operation on that list; false
// then.
bool ListBackupRecord(const std::wstring& file, const BackupRecord& record);
// Writes the entries waiting for the list, without waiting for a program
// that holds it; true when none is left waiting.
bool WritePendingBackupRecords(const std::wstring& file);
size_t PendingBackupRecordCount(const std::wstring& file);
// Removes every entry whose time is `time`.
bool DeleteBackupRecords(const std::wstring& file, std::string_view time);
