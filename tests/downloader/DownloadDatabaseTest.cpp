// The download database inside the program: a save that meets a locked
// database waits and lands, queued saves keep their order and are not
// lost, and the wrapper's error texts.
#include "database/DownloadDatabase.h"
#include "sql/CppSQLite3.h"

#include "TestPaths.h"
#include "win32/TextConvert.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <thread>

using testsupport::ScratchDir;

namespace {

// Builds a record with only the URL, error and id set, every other field zeroed; each text must
// fit its fixed field with its terminator, as strcpy copies without a limit.
PackageRecord Record(const char* url, const char* err, const char* id = "") {
    PackageRecord record{};
    std::strcpy(record.ObjectUrl, url);
    std::strcpy(record.Err, err);
    std::strcpy(record.Id, id);
    return record;
}

// A second connection holds the write lock for about 700 ms, and the save must wait it out and
// succeed instead of failing at once.
TEST(DownloadDatabase, SaveThatMeetsALockedDatabaseIsRetried) {
    ScratchDir dir;
    DownloadDatabase db(dir.Path());
    db.LoadTasks();  // creates the table
    CppSQLite3DB other;
    other.Open(WideToUtf8(db.Path()).c_str());
    // The exclusive transaction keeps the file locked for every other connection until the COMMIT
    // on the release thread.
    other.Execute("BEGIN EXCLUSIVE");
    std::thread release([&] {
        Sleep(700);
        other.Execute("COMMIT");
    });
    // Returns only once the other connection has committed; a false here would mean the save gave
    // up on the busy database.
    EXPECT_TRUE(db.SaveTask(Record("http://h/a.zip", "-1")));
    release.join();
    EXPECT_EQ(1u, db.LoadTasks().size());
}

// An error of "2" removes the task's row, and a later save of the same URL writes a new row
// instead of updating the removed one.
TEST(DownloadDatabase, StatusTwoDeletesAndReAddingInsertsAgain) {
    ScratchDir dir;
    DownloadDatabase db(dir.Path());
    db.LoadTasks();
    ASSERT_TRUE(db.SaveTask(Record("http://h/a.zip", "1")));
    ASSERT_TRUE(db.SaveTask(Record("http://h/a.zip", "2")));
    EXPECT_TRUE(db.LoadTasks().empty());
    ASSERT_TRUE(db.SaveTask(Record("http://h/a.zip", "-1")));
    ASSERT_EQ(1u, db.LoadTasks().size());
    EXPECT_STREQ("1", db.LoadTasks()[0].Err) << "a waiting task comes back paused";
}

// Holds the database's write lock from another connection for a while.
struct LockedFor {
    CppSQLite3DB other;
    std::thread release;
    // The lock is taken before the constructor returns, so anything done after building the object
    // meets a locked file; the destructor joins the thread, so the lock has been committed away
    // before the object is gone.
    LockedFor(const std::wstring& path, DWORD ms) {
        other.Open(WideToUtf8(path).c_str());
        other.Execute("BEGIN EXCLUSIVE");
        release = std::thread([this, ms] {
            Sleep(ms);
            other.Execute("COMMIT");
        });
    }
    ~LockedFor() { release.join(); }
};

// If a queued save landed after the direct one, task a would read back as "1" (its queued "-1",
// loaded as paused) instead of "3".
TEST(DownloadDatabase, QueuedSavesLandBeforeALaterDirectSave) {
    ScratchDir dir;
    DownloadDatabase db(dir.Path());
    db.LoadTasks();
    {
        // The writer thread cannot write the queued saves before the direct one is asked for.
        LockedFor locked(db.Path(), 500);
        db.SaveSoon(Record("http://h/a.zip", "-1", "a"));
        db.SaveSoon(Record("http://h/b.zip", "-1", "b"));
        // This direct save waits on the same lock as the writer thread, and the queued saves for a
        // and b must be written before it.
        EXPECT_TRUE(db.SaveTask(Record("http://h/a.zip", "3", "a")));
    }
    const auto rows = db.LoadTasks();
    // Two rows: a keeps the direct save's "3", while b's waiting "-1" comes back as paused "1".
    ASSERT_EQ(2u, rows.size());
    for (const PackageRecord& row : rows)
        EXPECT_STREQ(std::string(row.ObjectUrl) == "http://h/a.zip" ? "3" : "1", row.Err) << row.ObjectUrl;
}

TEST(DownloadDatabase, QueuedSavesAreWrittenBeforeTheDatabaseGoes) {
    ScratchDir dir;
    // A throwaway database only creates the table, so the lock below has a table to guard.
    DownloadDatabase(dir.Path()).LoadTasks();
    {
        // The temporary serves only to get the file's path.
        LockedFor locked(DownloadDatabase(dir.Path()).Path(), 300);
        DownloadDatabase db(dir.Path());
        // The three saves share a URL but differ in id, and all three are expected back as rows.
        for (const char* id : {"1", "2", "3"}) db.SaveSoon(Record("http://h/p.zip", "1", id));
    }  // the database goes first, while its file is still locked
    // The database was destroyed before the lock's holder let go, so its destructor had to wait
    // and write every queued save.
    EXPECT_EQ(3u, DownloadDatabase(dir.Path()).LoadTasks().size());
}

TEST(SqlWrapper, ErrorsNameTheirCode) {
    ScratchDir dir;
    CppSQLite3DB db;
    try {
        db.Open(WideToUtf8(dir.File(L"no\\such\\folder\\x.db")).c_str());
        FAIL() << "opened a file in a missing folder";
    } catch (const CppSQLite3Exception& error) {
        // An unopenable file gives SQLite's own code, and rfind at position 0 checks that the
        // message begins with the code's name and number.
        EXPECT_EQ(14, error.ErrorCode());
        EXPECT_EQ(0, std::string(error.Message()).rfind("SQLITE_CANTOPEN[14]: ", 0)) << error.Message();
    }
    db.Open(WideToUtf8(dir.File(L"x.db")).c_str());
    db.Execute("CREATE TABLE t (a, b, c, d, e, f, g, h, i)");
    CppSQLite3Query empty = db.Query("SELECT * FROM t");
    EXPECT_TRUE(empty.AtEnd());
    db.Execute("INSERT INTO t VALUES (1, 2, 3, 4, 5, 6, 7, 8, NULL)");
    CppSQLite3Query row = db.Query("SELECT * FROM t");
    // Column 8 holds NULL, so the given default comes back.
    EXPECT_STREQ("", row.GetText(8, ""));
    try {
        // The table has nine columns, numbered 0 to 8, so index 9 is out of range and gets the
        // wrapper's own code 1000.
        row.GetText(9, "");
        FAIL() << "column 9 of 9";
    } catch (const CppSQLite3Exception& error) {
        EXPECT_EQ(1000, error.ErrorCode());
        EXPECT_STREQ("CPPSQLITE_ERROR[1000]: Invalid field index requested", error.Message());
    }
    // Copying hands the statement over: the copy reads the row, and the source is left without
    // one.
    CppSQLite3Query moved = row;
    EXPECT_STREQ("1", moved.GetText(0, ""));
    try {
        row.GetText(0, "");
        FAIL() << "the source of a copy lost its statement";
    } catch (const CppSQLite3Exception& error) {
        EXPECT_STREQ("CPPSQLITE_ERROR[1000]: Null Virtual Machine pointer", error.Message());
    }
}

// Opens a database in `dir` holding the table t: a row of each type, then a
// row of NULLs.
void OpenTypedRows(CppSQLite3DB& db, const ScratchDir& dir) {
    db.Open(WideToUtf8(dir.File(L"typed.db")).c_str());
    db.Execute("CREATE TABLE t (name TEXT, size INTEGER, big INTEGER, ratio REAL, data BLOB)");
    db.Execute("INSERT INTO t VALUES ('a', 12, 5000000000, 0.5, x'00FF01')");
    db.Execute("INSERT INTO t VALUES (NULL, NULL, NULL, NULL, NULL)");
}

TEST(SqlWrapper, QueryServesTypedValuesByName) {
    ScratchDir dir;
    CppSQLite3DB db;
    OpenTypedRows(db, dir);
    CppSQLite3Query row = db.Query("SELECT * FROM t ORDER BY rowid");
    EXPECT_FALSE(row.FieldIsNull("name"));
    EXPECT_STREQ("a", row.GetText("name"));
    EXPECT_EQ(12, row.GetInt("size"));
    EXPECT_EQ(5000000000LL, row.GetInt64("big"));
    EXPECT_DOUBLE_EQ(0.5, row.GetFloat("ratio"));
    int length = 0;
    // The length comes back through the reference argument.
    const unsigned char* blob = row.GetBlob("data", length);
    ASSERT_EQ(3, length);
    EXPECT_EQ(0, std::memcmp("\x00\xFF\x01", blob, 3));
    row.NextRow();
    ASSERT_FALSE(row.AtEnd());
    EXPECT_TRUE(row.FieldIsNull("name"));
    EXPECT_STREQ("none", row.GetText("name", "none"));
    EXPECT_EQ(-1, row.GetInt("size", -1));
    EXPECT_EQ(-2, row.GetInt64("big", -2));
    EXPECT_DOUBLE_EQ(1.5, row.GetFloat("ratio", 1.5));
    // A NULL blob gives no pointer and sets the length to 0.
    EXPECT_EQ(nullptr, row.GetBlob("data", length));
    EXPECT_EQ(0, length);
    // Names are matched exactly, as the result names its columns.
    for (const char* name : {"missing", "NAME", "", static_cast<const char*>(nullptr)}) {
        try {
            // A null name is refused with the same error as an unknown one.
            row.GetInt(name);
            FAIL() << (name ? name : "(null)") << " is no column";
        } catch (const CppSQLite3Exception& error) {
            EXPECT_EQ(1000, error.ErrorCode());
            EXPECT_STREQ("CPPSQLITE_ERROR[1000]: Invalid field name requested", error.Message());
        }
    }
    row.NextRow();
    EXPECT_TRUE(row.AtEnd());
}

TEST(SqlWrapper, AFinalizedQueryAnswersNothing) {
    ScratchDir dir;
    CppSQLite3DB db;
    db.Open(WideToUtf8(dir.File(L"f.db")).c_str());
    db.Execute("CREATE TABLE t (a)");
    db.Execute("INSERT INTO t VALUES (1)");
    CppSQLite3Query finalized = db.Query("SELECT a FROM t");
    finalized.Finalize();
    CppSQLite3Query source = db.Query("SELECT a FROM t");
    // As in the copy above, target takes the statement and source is left empty, just like the
    // finalized query.
    CppSQLite3Query target = source;
    EXPECT_FALSE(target.AtEnd());
    for (CppSQLite3Query* query : {&finalized, &source}) {
        try {
            query->AtEnd();
            FAIL() << "a query without its statement has no end";
        } catch (const CppSQLite3Exception& error) {
            EXPECT_EQ(1000, error.ErrorCode());
            EXPECT_STREQ("CPPSQLITE_ERROR[1000]: Null Virtual Machine pointer", error.Message());
        }
    }
}

TEST(SqlWrapper, MemoryThatCannotBeHadIsTheWrappersError) {
    const unsigned char data[1] = {7};
    const auto expectNoMemory = [](const char* what, const auto& operation) {
        try {
            operation();
            ADD_FAILURE() << what;
        } catch (const CppSQLite3Exception& error) {
            EXPECT_EQ(1000, error.ErrorCode()) << what;
            EXPECT_STREQ("CPPSQLITE_ERROR[1000]: Cannot allocate memory", error.Message()) << what;
        }
    };
    // Data whose encoded form would pass the largest int is refused before
    // a byte of it is read.
    CppSQLite3Binary binary;
    // The buffer holds one byte, so only the length can cause the refusal.
    expectNoMemory("binary of 2 GiB", [&] { binary.SetBinary(data, 0x7FFFFFFF); });
    binary.SetBinary(data, 1);
    EXPECT_EQ(1, binary.GetBinaryLength()) << "the helper stays usable";
    // A text longer than SQLite holds.
    CppSQLite3Buffer buffer;
    // A width of 1.5 billion pads the number to 1.5 billion characters.
    expectNoMemory("text of 1.5 GB", [&] { buffer.Format("%*d", 1500000000, 1); });
    // After the failure the buffer holds an empty text and can still format: %Q quotes the text
    // and doubles its apostrophe.
    EXPECT_STREQ("", buffer.Text());
    EXPECT_STREQ("'it''s'", buffer.Format("%Q", "it's"));
}

TEST(SqlWrapper, ResultTableServesTypedValuesByIndexAndName) {
    ScratchDir dir;
    CppSQLite3DB db;
    OpenTypedRows(db, dir);
    CppSQLite3Table table = db.GetTable("SELECT * FROM t ORDER BY rowid");
    ASSERT_EQ(2, table.NumRows());
    ASSERT_EQ(5, table.NumFields());
    EXPECT_EQ(2, table.FieldIndex("big"));
    EXPECT_STREQ("a", table.GetText(0));
    EXPECT_STREQ("a", table.GetText("name"));
    EXPECT_EQ(12, table.GetInt(1));
    EXPECT_EQ(12, table.GetInt("size"));
    EXPECT_EQ(5000000000LL, table.GetInt64("big"));
    EXPECT_DOUBLE_EQ(0.5, table.GetFloat("ratio"));
    // Row 1 is the row of NULLs, so every getter falls back to its default.
    table.SetRow(1);
    EXPECT_TRUE(table.FieldIsNull("name"));
    EXPECT_STREQ("none", table.GetText("name", "none"));
    EXPECT_EQ(-1, table.GetInt("size", -1));
    EXPECT_EQ(-2, table.GetInt64(2, -2));
    EXPECT_DOUBLE_EQ(1.5, table.GetFloat(3, 1.5));
    try {
        table.GetInt("missing");
        FAIL() << "no such column";
    } catch (const CppSQLite3Exception& error) {
        EXPECT_STREQ("CPPSQLITE_ERROR[1000]: Invalid field name requested", error.Message());
    }
    try {
        // Rows are numbered 0 and 1, so 2 is past the end.
        table.SetRow(2);
        FAIL() << "row 2 of 2";
    } catch (const CppSQLite3Exception& error) {
        EXPECT_STREQ("CPPSQLITE_ERROR[1000]: Invalid row index requested", error.Message());
    }
}

TEST(SqlWrapper, BinaryHelperRoundTripsEveryByteThroughATextColumn) {
    ScratchDir dir;
    CppSQLite3DB db;
    db.Open(WideToUtf8(dir.File(L"b.db")).c_str());
    db.Execute("CREATE TABLE b (data TEXT)");
    std::string all;
    for (int i = 0; i < 256; ++i) all += static_cast<char>(i);
    // The cases cover empty data, a lone zero byte, zeros next to apostrophes, every byte value
    // twice, and a long run of apostrophes.
    const std::string cases[] = {"", std::string(1, '\0'), std::string("\x00\x01'\x02", 4), all + all + "''''",
                                 std::string(1000, '\'')};
    for (const std::string& data : cases) {
        CppSQLite3Binary binary;
        binary.SetBinary(reinterpret_cast<const unsigned char*>(data.data()), static_cast<int>(data.size()));
        const unsigned char* encoded = binary.GetEncoded();
        const size_t length = std::strlen(reinterpret_cast<const char*>(encoded));
        // Bounds the encoded text with its terminator: for 1000 apostrophes, 1000 * 257 / 254 is
        // 1011, plus 3 gives 1014, so at most 1013 characters; empty data may encode to at most 2.
        EXPECT_LE(length + 1, data.size() * 257 / 254 + 3) << data.size();
        CppSQLite3Buffer sql;
        // %Q quotes the encoded text so it can go straight into the statement.
        db.Execute(sql.Format("INSERT INTO b VALUES (%Q)", reinterpret_cast<const char*>(encoded)));

        CppSQLite3Query row = db.Query("SELECT data FROM b");
        CppSQLite3Binary back;
        back.SetEncoded(reinterpret_cast<const unsigned char*>(row.GetText(0, "")));
        ASSERT_EQ(static_cast<int>(data.size()), back.GetBinaryLength());
        // Empty data is checked by its length alone.
        if (!data.empty()) EXPECT_EQ(0, std::memcmp(data.data(), back.GetBinary(), data.size()));
        // Ends the read before the table is cleared, so each round's SELECT sees just its own row.
        row.Finalize();
        db.Execute("DELETE FROM b");
    }
    CppSQLite3Binary broken;
    broken.SetEncoded(reinterpret_cast<const unsigned char*>("\x05\x01\x07"));  // an escape of nothing escapable
    try {
        // Decoding happens here rather than in SetEncoded, so this is where the broken text is
        // refused.
        broken.GetBinary();
        FAIL() << "decoded a broken text";
    } catch (const CppSQLite3Exception& error) {
        EXPECT_STREQ("CPPSQLITE_ERROR[1000]: Cannot decode binary", error.Message());
    }
}

}  // namespace
