// Skin archives from a file, a handle and memory: finding, describing and
// extracting items, and refusing damaged data and escaping paths.
#include "core/markup/SkinZip.h"

#include "TestPaths.h"
#include "ZipWriter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

using namespace UiLib;
using testsupport::BuildZip;
using testsupport::ZipItem;

namespace {

// Builds deterministic test data of `size` bytes. Each index divisible by 7 takes a byte from the
// shifted state of a linear congruential step, and every other index cycles through 'a'..'m' by i
// % 13. For example, i = 0 is a state byte, i = 1 is 'b' and i = 13 is 'a'. The state advances on
// every index, so a different seed changes only the state bytes.
std::string Pattern(size_t size, unsigned seed = 1) {
    std::string out(size, '\0');
    unsigned state = seed;
    for (size_t i = 0; i < size; ++i) {
        state = state * 1103515245u + 12345u;
        out[i] = static_cast<char>(i % 7 == 0 ? (state >> 16) : 'a' + (i % 13));
    }
    return out;
}

// Deleter for ZipPtr, so each opened archive is closed when the pointer leaves scope, including
// when an ASSERT returns early from a test.
struct ZipCloser {
    void operator()(ZipArchiveHandle* zip) const { CloseZipArchive(zip); }
};
typedef std::unique_ptr<ZipArchiveHandle, ZipCloser> ZipPtr;

// Extracts item `index` into a string sized from its unc_size. A pieceSize of 0 means one call for
// the whole item. Otherwise each call fills the next `piece` bytes at offset `at`: ZR_MORE moves
// on, ZR_OK ends. Any other result comes back as "<error N>" so comparisons fail and show the
// code. Example: 70000 bytes in pieces of 1000 take 70 calls, the last one returning ZR_OK.
std::string ExtractAll(HZIP zip, int index, DWORD pieceSize = 0) {
    ZIPENTRY entry;
    if (GetZipEntry(zip, index, &entry) != ZR_OK) return "<no entry>";
    std::string out(entry.unc_size, '\0');
    DWORD piece = pieceSize ? pieceSize : entry.unc_size;
    size_t at = 0;
    for (;;) {
        DWORD size = static_cast<DWORD>(std::min<size_t>(piece, out.size() - at));
        // When no room is left (an empty item, or everything already written), a null buffer of
        // length zero is passed instead of a pointer past the data.
        DWORD rc = ExtractZipEntry(zip, index, size ? &out[at] : nullptr, size, ZIP_MEMORY);
        if (rc == ZR_OK) return out;
        if (rc != ZR_MORE) return "<error " + std::to_string(rc) + ">";
        at += size;
    }
}

// Returns the file's bytes unchanged (binary mode), so comparisons against the archive data are
// exact.
std::string ReadFileText(const std::wstring& path) {
    std::ifstream in(std::filesystem::path(path), std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// The tests use these positions: 0 is the markup, 1 is a 70000-byte pattern with the third field
// true, 2 is an item with it false, and 3 is a folder entry with no data. With four items, index
// -1 reports a count of 4.
std::vector<ZipItem> SkinItems() {
    ZipItem xml{"Skin/Main.xml", "<Window size=\"400,300\"><Button name=\"ok\"/></Window>"};
    ZipItem image{"Skin/img/bg.png", Pattern(70000), true};
    ZipItem raw{"readme.txt", "stored as it is", false};
    ZipItem folder{"Skin/img/", "", false};
    // The upper half is the Unix folder mode and the lower half the DOS folder bit 0x10, the same
    // values the attribute test uses separately.
    folder.externalAttributes = 0x41ED0010;
    return {xml, image, raw, folder};
}

// Opens the same archive from each kind of source.
struct SourceCase {
    const char* name;
    // Receives both the archive bytes and its path; each case uses only the one its source needs.
    std::function<HZIP(const std::string& bytes, const std::wstring& path)> open;
};

class ZipSources : public ::testing::Test {
protected:
    testsupport::ScratchDir dir;
};

TEST_F(ZipSources, FindDescribeAndExtractFromFileHandleAndMemory) {
    std::string bytes = BuildZip(SkinItems());
    std::wstring path = dir.File(L"skin.zip");
    ASSERT_TRUE(testsupport::WriteFileBytes(path, bytes));
    // Only the "handle" case uses this read handle; it is shared by value with that lambda and
    // closed after the loop.
    HANDLE handle = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(handle, INVALID_HANDLE_VALUE);

    SourceCase cases[] = {
        {"file", [](const std::string&, const std::wstring& p) { return OpenZipArchive(ZIP_FILENAME, p.c_str(), 0); }},
        {"handle", [&](const std::string&, const std::wstring&) { return OpenZipArchive(ZIP_HANDLE, handle, 0); }},
        {"memory", [](const std::string& b, const std::wstring&) {
             return OpenZipArchive(ZIP_MEMORY, b.data(), static_cast<DWORD>(b.size()));
         }},
    };
    for (const SourceCase& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh archive per source; ZipPtr closes it before the next case opens.
        ZipPtr zip(c.open(bytes, path));
        ASSERT_TRUE(zip) << GetZipLastResult();
        ZIPENTRY entry;
        // Index -1 describes the archive itself: entry.index carries the item count and the name
        // is empty.
        ASSERT_EQ(GetZipEntry(zip.get(), -1, &entry), ZR_OK);
        EXPECT_EQ(entry.index, 4);
        EXPECT_EQ(entry.name[0], L'\0');

        // Preset to a value Find never returns, so the check below shows Find wrote it.
        int index = -2;
        // The lookup uses a backslash and lower case, yet finds "Skin/Main.xml": Find treats the
        // two separators alike and ignores ASCII case.
        ASSERT_EQ(FindZipEntry(zip.get(), L"skin\\main.xml", &index, &entry), ZR_OK);
        EXPECT_EQ(index, 0);
        EXPECT_STREQ(entry.name, L"Skin/Main.xml");
        EXPECT_EQ(entry.unc_size, SkinItems()[0].data.size());
        EXPECT_EQ(ExtractAll(zip.get(), index), SkinItems()[0].data);
        EXPECT_EQ(ExtractAll(zip.get(), 1), SkinItems()[1].data);
        EXPECT_EQ(ExtractAll(zip.get(), 2), "stored as it is");
        // Reading the 70000-byte item in 1000-byte pieces must give the same bytes as one call.
        EXPECT_EQ(ExtractAll(zip.get(), 1, 1000), SkinItems()[1].data);

        // A failed lookup also records ZR_NOTFOUND as the last result and resets both outputs:
        // index -1, entry.index -1 and a size of 0.
        EXPECT_EQ(FindZipEntry(zip.get(), L"Skin/missing.xml", &index, &entry), ZR_NOTFOUND);
        EXPECT_EQ(GetZipLastResult(), ZR_NOTFOUND);
        EXPECT_EQ(index, -1);
        EXPECT_EQ(entry.index, -1);
        EXPECT_EQ(entry.unc_size, 0u);
        // A 256-character name is reported as not found rather than as an argument error.
        std::wstring tooLong(256, L'a');
        EXPECT_EQ(FindZipEntry(zip.get(), tooLong.c_str(), &index, &entry), ZR_NOTFOUND);

        // Only -1..3 are valid here. 4 (the count) and -2 are argument errors, and extraction
        // rejects index 9 before touching the 10-byte buffer.
        EXPECT_EQ(GetZipEntry(zip.get(), 4, &entry), ZR_ARGS);
        EXPECT_EQ(GetZipEntry(zip.get(), -2, &entry), ZR_ARGS);
        EXPECT_EQ(ExtractZipEntry(zip.get(), 9, &entry, 10, ZIP_MEMORY), ZR_ARGS);
    }
    CloseHandle(handle);
}

TEST_F(ZipSources, OpenFailuresAndHandleChecks) {
    ZIPENTRY entry;
    // Each failed open returns null and leaves its reason in GetZipLastResult.
    EXPECT_EQ(OpenZipArchive(ZIP_FILENAME, dir.File(L"absent.zip").c_str(), 0), nullptr);
    EXPECT_EQ(GetZipLastResult(), ZR_NOFILE);
    // 7 is not one of the source kinds used above, so it is an argument error.
    EXPECT_EQ(OpenZipArchive(7, "x", 1), nullptr);
    EXPECT_EQ(GetZipLastResult(), ZR_ARGS);
    std::string junk(5000, 'x');
    // Bytes with no archive structure only have to fail; the exact code is not fixed.
    EXPECT_EQ(OpenZipArchive(ZIP_MEMORY, junk.data(), static_cast<DWORD>(junk.size())), nullptr);
    EXPECT_NE(GetZipLastResult(), ZR_OK);
    EXPECT_EQ(GetZipEntry(nullptr, 0, &entry), ZR_ARGS);
    EXPECT_EQ(CloseZipArchive(nullptr), ZR_ARGS);

    // A pipe is not a disk file.
    HANDLE readEnd, writeEnd;
    // Opening by handle needs to seek, which a pipe's read end cannot do, hence ZR_SEEK.
    ASSERT_TRUE(CreatePipe(&readEnd, &writeEnd, nullptr, 0));
    EXPECT_EQ(OpenZipArchive(ZIP_HANDLE, readEnd, 0), nullptr);
    EXPECT_EQ(GetZipLastResult(), ZR_SEEK);
    CloseHandle(readEnd);
    CloseHandle(writeEnd);
}

TEST(SkinZip, BytesInFrontOfTheArchiveAreSkipped) {
    // The second argument puts 100 bytes before the archive. Both a deflated and a larger item
    // must still be found and read.
    std::string bytes = BuildZip(SkinItems(), std::string(100, 'M'));
    ZipPtr zip(OpenZipArchive(ZIP_MEMORY, bytes.data(), static_cast<DWORD>(bytes.size())));
    ASSERT_TRUE(zip);
    EXPECT_EQ(ExtractAll(zip.get(), 0), SkinItems()[0].data);
    EXPECT_EQ(ExtractAll(zip.get(), 1), SkinItems()[1].data);
}

TEST(SkinZip, MemoryExtractionContinuesAcrossCalls) {
    // 40000 bytes in 16384-byte calls: 16384 + 16384 = 32768, leaving 7232 for a third call that
    // ends with ZR_OK. This holds for both deflated and stored data.
    std::string data = Pattern(40000, 7);
    for (bool deflate : {true, false}) {
        std::string bytes = BuildZip({ZipItem{"big.bin", data, deflate}});
        ZipPtr zip(OpenZipArchive(ZIP_MEMORY, bytes.data(), static_cast<DWORD>(bytes.size())));
        ASSERT_TRUE(zip);
        std::string buffer(16384, '\0'), got;
        EXPECT_EQ(ExtractZipEntry(zip.get(), 0, &buffer[0], 16384, ZIP_MEMORY), ZR_MORE);
        got += buffer;
        EXPECT_EQ(ExtractZipEntry(zip.get(), 0, &buffer[0], 16384, ZIP_MEMORY), ZR_MORE);
        got += buffer;
        EXPECT_EQ(ExtractZipEntry(zip.get(), 0, &buffer[0], 16384, ZIP_MEMORY), ZR_OK);
        // The buffer is reused, so after the last call only its first 7232 bytes are new; the rest
        // still holds the previous piece.
        got += buffer.substr(0, 7232);
        EXPECT_EQ(got, data) << deflate;
        // A fresh call starts the item over.
        EXPECT_EQ(ExtractZipEntry(zip.get(), 0, &buffer[0], 16384, ZIP_MEMORY), ZR_MORE);
        // After ZR_OK, the next call restarts at byte 0 and returns the item's first 16384 bytes
        // again.
        EXPECT_EQ(buffer, data.substr(0, 16384));
    }
}

TEST(SkinZip, AttributesFromDosAndUnixBits) {
    // madeBy's high byte picks how `external` is read: 0x03 (Unix) uses the mode in the upper 16
    // bits, 0x00 (DOS) uses the low DOS bits. 0x81A4 and 0x8124 are regular files with and without
    // write bits, and 0x41ED is a folder. DOS 0x26 is archive 0x20, hidden 0x02 and system 0x04.
    // Every expected value includes FILE_ATTRIBUTE_NORMAL.
    struct Case { const char* name; uint16_t madeBy; uint32_t external; DWORD want; } cases[] = {
        {"unix rw file", 0x031E, 0x81A40000, FILE_ATTRIBUTE_NORMAL},
        {"unix r-- file", 0x031E, 0x81240000, FILE_ATTRIBUTE_NORMAL | FILE_ATTRIBUTE_READONLY},
        {"unix folder", 0x031E, 0x41ED0000, FILE_ATTRIBUTE_NORMAL | FILE_ATTRIBUTE_DIRECTORY},
        {"dos plain", 0x0014, 0x00000000, FILE_ATTRIBUTE_NORMAL},
        {"dos read-only", 0x0014, 0x00000001, FILE_ATTRIBUTE_NORMAL | FILE_ATTRIBUTE_READONLY},
        {"dos folder", 0x0014, 0x00000010, FILE_ATTRIBUTE_NORMAL | FILE_ATTRIBUTE_DIRECTORY},
        {"dos archive hidden system", 0x0014, 0x00000026,
         FILE_ATTRIBUTE_NORMAL | FILE_ATTRIBUTE_ARCHIVE | FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM},
    };
    for (const Case& c : cases) {
        ZipItem item{"x", "data"};
        item.versionMadeBy = c.madeBy;
        item.externalAttributes = c.external;
        std::string bytes = BuildZip({item});
        ZipPtr zip(OpenZipArchive(ZIP_MEMORY, bytes.data(), static_cast<DWORD>(bytes.size())));
        ZIPENTRY entry;
        ASSERT_EQ(GetZipEntry(zip.get(), 0, &entry), ZR_OK);
        EXPECT_EQ(entry.attr, c.want) << c.name;
    }
}

// Joins the two FILETIME halves into one count of 100-nanosecond ticks so times can be compared as
// numbers.
uint64_t Ticks(const FILETIME& ft) { return (static_cast<uint64_t>(ft.dwHighDateTime) << 32) | ft.dwLowDateTime; }

TEST(SkinZip, TimesFromDosStampAndExtendedTimestamp) {
    ZipItem plain{"a", "1"};
    ZipItem stamped{"b", "2"};
    // An unknown block (id 0x9999, 2 bytes "zz") comes first and must be stepped over. Flags 0x5
    // set bits 0 and 2, so the two values are taken as the modification and creation times.
    stamped.localExtra = std::string("\x99\x99\x02\x00zz", 6) + testsupport::UnixTimeExtra(0x5, {1000, 2000});
    ZipItem cut{"c", "3"};
    cut.localExtra = testsupport::UnixTimeExtra(0x7, {1000}).substr(0, 7);  // block claims more than is there
    std::string bytes = BuildZip({plain, stamped, cut});
    ZipPtr zip(OpenZipArchive(ZIP_MEMORY, bytes.data(), static_cast<DWORD>(bytes.size())));
    ASSERT_TRUE(zip);

    FILETIME dos;
    // The expected fallback uses the DOS date and time fields of the item, converted by Windows.
    ASSERT_TRUE(DosDateTimeToFileTime(plain.dosDate, plain.dosTime, &dos));
    ZIPENTRY e;
    ASSERT_EQ(GetZipEntry(zip.get(), 0, &e), ZR_OK);
    // With no extended timestamp, all three times come from the DOS stamp.
    EXPECT_EQ(Ticks(e.mtime), Ticks(dos));
    EXPECT_EQ(Ticks(e.atime), Ticks(dos));
    EXPECT_EQ(Ticks(e.ctime), Ticks(dos));

    ASSERT_EQ(GetZipEntry(zip.get(), 1, &e), ZR_OK);
    // Unix seconds become FILETIME ticks as seconds * 10^7 plus the ticks between 1601 and 1970.
    // For example, 1000 s gives 10^10 + 116444736000000000.
    EXPECT_EQ(Ticks(e.mtime), 1000ull * 10000000 + 116444736000000000ull);
    EXPECT_EQ(Ticks(e.atime), Ticks(dos));  // bit 1 not set
    EXPECT_EQ(Ticks(e.ctime), 2000ull * 10000000 + 116444736000000000ull);

    ASSERT_EQ(GetZipEntry(zip.get(), 2, &e), ZR_OK);
    // The truncated block is ignored as a whole, so the modification time falls back to the DOS
    // stamp.
    EXPECT_EQ(Ticks(e.mtime), Ticks(dos));
}

TEST(SkinZip, DamagedDataIsAFailureNotSuccess) {
    std::string data = Pattern(50000, 3);
    struct Case { const char* name; ZipItem item; } cases[] = {
        {"wrong crc deflated", ZipItem{"a", data}},
        {"wrong crc stored", ZipItem{"a", data, false}},
        {"declared longer", ZipItem{"a", data}},
        {"declared shorter", ZipItem{"a", data}},
    };
    // Each case damages one field of a 50000-byte item: the stored CRC, or the declared size one
    // byte over or under.
    cases[0].item.declaredCrc = 0x12345678;
    cases[1].item.declaredCrc = 0x12345678;
    cases[2].item.declaredSize = 50001;
    cases[3].item.declaredSize = 49999;
    testsupport::ScratchDir dir;
    for (const Case& c : cases) {
        std::string bytes = BuildZip({c.item});
        ZipPtr zip(OpenZipArchive(ZIP_MEMORY, bytes.data(), static_cast<DWORD>(bytes.size())));
        ASSERT_TRUE(zip) << c.name;
        std::string buffer(60000, '\0');
        // The 60000-byte buffer holds the whole item in one call, so ZR_MORE cannot hide the
        // failure. Damaged data gives ZR_FLATE in memory and ZR_WRITE when written to a file.
        EXPECT_EQ(ExtractZipEntry(zip.get(), 0, &buffer[0], 60000, ZIP_MEMORY), ZR_FLATE) << c.name;
        std::wstring target = dir.File(L"out.bin");
        // The call takes the target name through a non-const pointer.
        EXPECT_EQ(ExtractZipEntry(zip.get(), 0, const_cast<wchar_t*>(target.c_str()), 0, ZIP_FILENAME), ZR_WRITE)
            << c.name;
    }
    // Compressed data cut short inside the archive.
    std::string bytes = BuildZip({ZipItem{"a", data}});
    // Offset of the item's data: the 30-byte fixed local header plus the one-byte name "a", with
    // no extra block. Byte 10 of the compressed data is then flipped with 0x55.
    size_t localData = 30 + 1;
    bytes[localData + 10] ^= 0x55;
    ZipPtr zip(OpenZipArchive(ZIP_MEMORY, bytes.data(), static_cast<DWORD>(bytes.size())));
    ASSERT_TRUE(zip);
    // Only requires that the result differs from the data: an error string or other bytes.
    EXPECT_NE(ExtractAll(zip.get(), 0), data);
}

// Extraction into files happens under the folder that was current at open.
class ZipToFiles : public ::testing::Test {
protected:

    // Every file and folder below the scratch folder, relative to it.
    std::vector<std::wstring> Tree() const {
        // The listing is sorted so before-and-after comparisons do not depend on the order the
        // directory is walked.
        std::vector<std::wstring> out;
        for (auto& p : std::filesystem::recursive_directory_iterator(dir_.Path()))
            out.push_back(std::filesystem::relative(p.path(), dir_.Path()).wstring());
        std::sort(out.begin(), out.end());
        return out;
    }

    // Declaration order matters: base_ is derived from dir_, and current_ makes base_ the current
    // folder. Members are built in this order, and current_ is destroyed before dir_.
    testsupport::ScratchDir dir_;
    std::wstring base_ = dir_.File(L"base\\");
    testsupport::ScopedCurrentFolder current_{base_};
};

TEST_F(ZipToFiles, CreatesFoldersUnderTheBaseFolderAndSetsTimes) {
    std::vector<ZipItem> items = SkinItems();
    // Flags 0x1 carry only a modification time, which must end up as the written file's last write
    // time.
    items[1].localExtra = testsupport::UnixTimeExtra(0x1, {1700000000});
    std::string bytes = BuildZip(items);
    ZipPtr zip(OpenZipArchive(ZIP_MEMORY, bytes.data(), static_cast<DWORD>(bytes.size())));
    ASSERT_TRUE(zip);
    for (int i = 0; i < 4; ++i) {
        ZIPENTRY e;
        ASSERT_EQ(GetZipEntry(zip.get(), i, &e), ZR_OK);
        // Each item is written to its own name as a relative target, so it lands under base_.
        // Forward slashes become folders, and the folder entry (index 3) also succeeds.
        EXPECT_EQ(ExtractZipEntry(zip.get(), i, e.name, 0, ZIP_FILENAME), ZR_OK) << i;
    }
    EXPECT_EQ(ReadFileText(base_ + L"Skin\\Main.xml"), items[0].data);
    EXPECT_EQ(ReadFileText(base_ + L"Skin\\img\\bg.png"), items[1].data);
    EXPECT_EQ(ReadFileText(base_ + L"readme.txt"), items[2].data);
    EXPECT_TRUE(std::filesystem::is_directory(base_ + L"Skin\\img"));

    WIN32_FILE_ATTRIBUTE_DATA info;
    ASSERT_TRUE(GetFileAttributesExW((base_ + L"Skin\\img\\bg.png").c_str(), GetFileExInfoStandard, &info));
    EXPECT_EQ(Ticks(info.ftLastWriteTime), 1700000000ull * 10000000 + 116444736000000000ull);

    // A given handle is written and stays open.
    std::wstring byHandle = dir_.File(L"handle.bin");
    HANDLE h = CreateFileW(byHandle.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    // Writing to a given handle leaves it open at the end of the data: the "!" written afterwards
    // follows the markup in the file.
    EXPECT_EQ(ExtractZipEntry(zip.get(), 0, h, 0, ZIP_HANDLE), ZR_OK);
    DWORD put = 0;
    EXPECT_TRUE(WriteFile(h, "!", 1, &put, nullptr));
    CloseHandle(h);
    EXPECT_EQ(ReadFileText(byHandle), items[0].data + "!");
}

// A cut name given back as the target is checked like any other: one whose
// cut ends in ".." is refused, one that stays below the base folder is written there.
TEST_F(ZipToFiles, ACutNameAsTheTargetStaysInsideTheBaseFolder) {
    // Cut after 259 characters: "sub/" + 252 letters + "/..", and "sub/" + 100
    // letters + "/" + 154 letters.
    const std::string climbs = "sub/" + std::string(252, 'x') + "/..evil.txt";
    // 4 + 100 + 1 = 105 characters, so the cut at 259 keeps 154 of the 200 'z's and drops ".txt".
    // The file is written under that shorter name.
    const std::string plain = "sub/" + std::string(100, 'y') + "/" + std::string(200, 'z') + ".txt";
    std::string bytes = BuildZip({ZipItem{climbs, "climbs"}, ZipItem{plain, "plain"}});
    ZipPtr zip(OpenZipArchive(ZIP_MEMORY, bytes.data(), static_cast<DWORD>(bytes.size())));
    ASSERT_TRUE(zip);
    ZIPENTRY e;
    ASSERT_EQ(GetZipEntry(zip.get(), 0, &e), ZR_OK);
    // 4 + 252 + 3 = 259, so the cut name ends exactly in "/..".
    ASSERT_EQ(std::wstring(e.name), L"sub/" + std::wstring(252, L'x') + L"/..");
    const std::vector<std::wstring> before = Tree();
    EXPECT_EQ(ExtractZipEntry(zip.get(), 0, e.name, 0, ZIP_FILENAME), ZR_NOFILE);
    // The refusal writes nothing at all: the tree below the scratch folder is unchanged.
    EXPECT_EQ(Tree(), before);
    ASSERT_EQ(GetZipEntry(zip.get(), 1, &e), ZR_OK);
    EXPECT_EQ(ExtractZipEntry(zip.get(), 1, e.name, 0, ZIP_FILENAME), ZR_OK);
    EXPECT_EQ(ReadFileText(base_ + L"sub\\" + std::wstring(100, L'y') + L"\\" + std::wstring(154, L'z')), "plain");
}

TEST_F(ZipToFiles, EntryNamesNeverReachOutsideTheBaseFolder) {
    // Covers parent steps with either separator, rooted names, drive-relative names ("C:") at the
    // start or later in the path, and a bare "..".
    const char* names[] = {"../evil.txt", "..\\evil.txt", "a/../../evil.txt", "a\\..\\..\\evil.txt", "/evil.txt",
                           "\\evil.txt", "C:evil.txt", "a/C:evil.txt", "..", "../evil/",
                           // Parts Windows reads as "..", which drops trailing dots and blanks.
                           ".. /evil.txt", ".../evil.txt", "a/.. /.. /evil.txt", "a/. ./evil.txt"};
    std::vector<ZipItem> items;
    for (const char* name : names) items.push_back(ZipItem{name, "x"});
    std::string bytes = BuildZip(items);
    ZipPtr zip(OpenZipArchive(ZIP_MEMORY, bytes.data(), static_cast<DWORD>(bytes.size())));
    ASSERT_TRUE(zip);
    std::vector<std::wstring> before = Tree();
    for (int i = 0; i < static_cast<int>(items.size()); ++i) {
        ZIPENTRY e;
        ASSERT_EQ(GetZipEntry(zip.get(), i, &e), ZR_OK);
        // Each name is refused with ZR_NOFILE, and the tree check after the loop shows no file or
        // folder was created anywhere.
        EXPECT_EQ(ExtractZipEntry(zip.get(), i, e.name, 0, ZIP_FILENAME), ZR_NOFILE) << names[i];
    }
    EXPECT_EQ(Tree(), before);
}

// A name longer than the 260-character record is described by its first 259
// characters (whole characters: the cut is made after conversion); the item
// itself is still read by its index, and looked up only by its whole name.
TEST(SkinZip, LongNamesAreDescribedCutToTheRecord) {
    // "中", stored in code page 936 as two bytes.
    auto zhong = [](size_t n) {
        std::string stored;
        for (size_t i = 0; i < n; ++i) stored += "\xD6\xD0";
        // Returns the stored bytes and the expected wide name for n copies of the character.
        return std::make_pair(stored, std::wstring(n, L'\x4E2D'));
    };
    const auto zhong200 = zhong(200), zhong298 = zhong(298);
    const struct {
        const char* label;
        std::string stored;
        std::wstring whole;
    } cases[] = {
        {"259 letters", "d/" + std::string(257, 'n'), L"d/" + std::wstring(257, L'n')},
        {"260 letters", "d/" + std::string(258, 'n'), L"d/" + std::wstring(258, L'n')},
        {"300 letters", "d/" + std::string(298, 'n') + ".xml", L"d/" + std::wstring(298, L'n') + L".xml"},
        {"200 double-byte characters in 400 bytes", zhong200.first, zhong200.second},
        {"300 double-byte characters", "d/" + zhong298.first, L"d/" + zhong298.second},
    };
    std::vector<ZipItem> items;
    for (const auto& c : cases) items.push_back(ZipItem{c.stored, std::string("data of ") + c.label});
    // The item after the long names must still be read at the right place, showing that the reader
    // steps over each whole stored name.
    items.push_back(ZipItem{"after.txt", "the next entry"});
    const std::string bytes = BuildZip(items);
    ZipPtr zip(OpenZipArchive(ZIP_MEMORY, bytes.data(), static_cast<DWORD>(bytes.size())));
    ASSERT_TRUE(zip);
    for (int i = 0; i < static_cast<int>(std::size(cases)); ++i) {
        const auto& c = cases[i];
        SCOPED_TRACE(c.label);
        ZIPENTRY e;
        ASSERT_EQ(GetZipEntry(zip.get(), i, &e), ZR_OK);
        EXPECT_EQ(GetZipLastResult(), ZR_OK);
        EXPECT_EQ(std::wstring(e.name), c.whole.substr(0, 259));
        EXPECT_EQ(e.index, i);
        EXPECT_EQ(e.unc_size, items[i].data.size());
        EXPECT_EQ(ExtractAll(zip.get(), i), items[i].data);
        int index = -2;
        // Only names under 256 characters can be found. The 200-character case is found, but so
        // much as 259 letters are not.
        if (c.whole.size() < 256) {
            ASSERT_EQ(FindZipEntry(zip.get(), c.whole.c_str(), &index, &e), ZR_OK);
            EXPECT_EQ(index, i);
        } else {
            // Neither the whole name nor the cut one finds the item.
            EXPECT_EQ(FindZipEntry(zip.get(), c.whole.c_str(), &index, &e), ZR_NOTFOUND);
            EXPECT_EQ(FindZipEntry(zip.get(), c.whole.substr(0, 259).c_str(), &index, &e), ZR_NOTFOUND);
            EXPECT_EQ(index, -1);
        }
    }
    ZIPENTRY e;
    ASSERT_EQ(GetZipEntry(zip.get(), static_cast<int>(std::size(cases)), &e), ZR_OK);
    EXPECT_STREQ(e.name, L"after.txt");
}

TEST(SkinZip, FindComparesAsciiLettersWithoutCase) {
    // The two names differ only in ASCII case, so both match the upper-case query.
    std::string bytes = BuildZip({ZipItem{"Skin/Main.xml", "1"}, ZipItem{"skin/main.xml", "2"}});
    ZipPtr zip(OpenZipArchive(ZIP_MEMORY, bytes.data(), static_cast<DWORD>(bytes.size())));
    int index;
    ZIPENTRY e;
    ASSERT_EQ(FindZipEntry(zip.get(), L"SKIN/MAIN.XML", &index, &e), ZR_OK);
    EXPECT_EQ(index, 0);  // the first match wins
}

}  // namespace
