/*
 * Exercises the numbered file units on real files in the working folder: text lines, framed binary
 * records, full disks, special files and damaged contents. Each test opens its own unit number,
 * writes or plants a file, and reads it back through the units or a plain stream. Unit 6 is the
 * listing, so tests that check a reported message open it before the failure and close it before
 * reading its text.
 */
#include "shared/units.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <fstream>

#include "shared/stop.h"

namespace quelt {

TEST(Units, WriteAfterRewindMakesTheRecordTheLastOne) {
  std::remove("units_test.txt");
  OPEN(31, "units_test.txt");
  writeLine(31, "one");
  writeLine(31, "two");
  writeLine(31, "three");
  REWIND(31);
  std::string s;
  ASSERT_EQ(readLine(31, s), ReadResult::Ok);
  EXPECT_EQ(s, "one");
  // After one read the position is before "two". The write replaces that record and cuts off
  // "three", so the file holds "one" and "TWO" and a third read finds the end.
  writeLine(31, "TWO");
  REWIND(31);
  ASSERT_EQ(readLine(31, s), ReadResult::Ok);
  ASSERT_EQ(readLine(31, s), ReadResult::Ok);
  EXPECT_EQ(s, "TWO");
  EXPECT_EQ(readLine(31, s), ReadResult::End);
  CLOSE(31, true);
}

TEST(Units, FramedRecordsRoundTripAndRefuseAnotherLayout) {
  OPEN(32, "units_test.bin", FileStatus::Unknown, FileForm::Unformatted);
  RecordWriter w;
  w.put(std::int32_t{42}).put(3.5).writeTo(32);
  REWIND(32);
  RecordReader r;
  ASSERT_EQ(r.readFrom(32, "test record"), ReadResult::Ok);
  EXPECT_EQ(r.getInt(), 42);
  EXPECT_EQ(r.getReal(), 3.5);
  r.finish();
  REWIND(32);
  ASSERT_EQ(r.readFrom(32, "test record"), ReadResult::Ok);
  EXPECT_EQ(r.getInt(), 42);
  // Only the integer has been taken, so the real is still unread. The leftover is what finish
  // detects; without that call a record of another layout would pass.
  EXPECT_THROW(r.finish(), RuntimeError);  // a reader expecting fewer values refuses the record
  CLOSE(32, true);
}

TEST(Units, TruncatedRecordIsAnErrorNotAMisread) {
  OPEN(33, "units_trunc.bin", FileStatus::Unknown, FileForm::Unformatted);
  RecordWriter w;
  w.put(1.0).put(2.0).writeTo(33);
  // The unit is closed first so that the whole record is on disk before the plain stream copies
  // it.
  CLOSE(33);
  {
    std::ifstream in("units_trunc.bin", std::ios::binary);
    std::string all((std::istreambuf_iterator<char>(in)), {});
    // Opening with trunc empties the file, so its contents must already be in the string. The
    // block's end closes both streams before the unit opens the shortened file.
    std::ofstream out("units_trunc.bin", std::ios::binary | std::ios::trunc);
    out << all.substr(0, all.size() - 3);
  }
  OPEN(33, "units_trunc.bin", FileStatus::Old, FileForm::Unformatted);
  std::vector<unsigned char> rec;
  // The file now ends inside the record. This must be told apart from a normal end of file, or a
  // reader would take the data as complete.
  EXPECT_EQ(readRecord(33, rec), ReadResult::Error);
  CLOSE(33, true);
}

TEST(Units, LengthMarkerBeyondTheFileIsRefusedBeforeAllocating) {
  {
    std::ofstream out("units_huge.bin", std::ios::binary);
    // The first four bytes are the record length, 0xffffffff = 4294967295 in either byte order,
    // while only four bytes follow.
    const unsigned char marker[] = {0xff, 0xff, 0xff, 0xff, 1, 2, 3, 4};
    out.write(reinterpret_cast<const char*>(marker), sizeof marker);
  }
  OPEN(34, "units_huge.bin", FileStatus::Old, FileForm::Unformatted);
  std::vector<unsigned char> rec;
  EXPECT_EQ(readRecord(34, rec), ReadResult::Error);
  EXPECT_LT(rec.capacity(), 1024u);  // nothing near the 4 GB the marker names was taken
  CLOSE(34, true);
}

// A side file on a full disk: the failure is an error at the write (records) or at the close
// (lines), said on the listing too, never a file silently left empty.
TEST(Units, WritesToAFullDiskFailLoudly) {
  // Leftovers of an earlier run go first, since symlink fails when the name exists.
  std::remove("units_full.bin");
  std::remove("units_full.txt");
  ASSERT_EQ(symlink("/dev/full", "units_full.bin"), 0);
  ASSERT_EQ(symlink("/dev/full", "units_full.txt"), 0);
  OPEN(6, "units_listing.txt");
  OPEN(35, "units_full.bin", FileStatus::Unknown, FileForm::Unformatted);
  RecordWriter w;
  w.put(1.0);
  EXPECT_THROW(w.writeTo(35), RuntimeError);
  // The failed write leaves the unit open, and closing it here must not throw a second time.
  CLOSE(35, true);
  OPEN(36, "units_full.txt");
  writeLine(36, "a line the disk cannot take");
  // The line was accepted into a buffer, so the close is the first point where the device's
  // refusal shows.
  EXPECT_THROW(CLOSE(36), RuntimeError);
  CLOSE(6);
  std::ifstream in("units_listing.txt");
  std::string all((std::istreambuf_iterator<char>(in)), {});
  EXPECT_NE(all.find("I/O error on unit 35 (units_full.bin): write failed"), std::string::npos) << all;
  EXPECT_NE(all.find("I/O error on unit 36 (units_full.txt): write failed"), std::string::npos) << all;
  std::remove("units_full.txt");
  std::remove("units_listing.txt");
}

TEST(Units, OnlyRegularFilesAreOpenedForReading) {
  std::remove("units_fifo");
  ASSERT_EQ(mkfifo("units_fifo", 0600), 0);
  OPEN(6, "units_listing.txt");
  EXPECT_EQ(fileKind("units_fifo"), FileKind::Other);
  EXPECT_EQ(fileKind("/dev/zero"), FileKind::Other);
  // A missing name has its own kind, so that a caller can tell it from a pipe or a device, though
  // openForReading answers false for both.
  EXPECT_EQ(fileKind("units_none"), FileKind::Missing);
  EXPECT_FALSE(openForReading(37, "units_fifo"));  // would block for ever if opened
  EXPECT_FALSE(openForReading(37, "/dev/zero"));   // would never end
  EXPECT_FALSE(openForReading(37, "units_none"));
  CLOSE(6);
  std::ifstream in("units_listing.txt");
  std::string all((std::istreambuf_iterator<char>(in)), {});
  EXPECT_NE(all.find(" units_fifo IS NOT A REGULAR FILE AND IS NOT READ"), std::string::npos) << all;
  std::remove("units_fifo");
  std::remove("units_listing.txt");
}

TEST(Units, AnOverlongLineKeepsItsHeadAndTheNextLineStaysIntact) {
  {
    std::ofstream out("units_long.txt");
    out << std::string(kLongestLine + 1000, 'x') << "\nnext\n";
  }
  ASSERT_TRUE(openForReading(38, "units_long.txt"));
  std::string s;
  ASSERT_EQ(readLine(38, s), ReadResult::Ok);
  EXPECT_EQ(s.size(), kLongestLine);
  // The 1000 characters beyond the limit must be skipped by the first read; otherwise this one
  // would return them in place of "next".
  ASSERT_EQ(readLine(38, s), ReadResult::Ok);
  EXPECT_EQ(s, "next");
  CLOSE(38, true);
}

// Both ends of the 32-bit range are refused as well as NaN and infinity. The check belongs to the
// getters: the frame is intact, so readFrom still answers Ok and the error comes when the value is
// taken.
TEST(Units, ARecordHoldingANonFiniteRealOrAnOutsizedIntegerIsRefusedNamingTheFile) {
  const struct {
    const char* name;
    void (*fill)(RecordWriter&);
    bool asReal;
  } cases[] = {
      {"NaN", [](RecordWriter& w) { w.put(std::nan("")); }, true},
      {"infinity", [](RecordWriter& w) { w.put(HUGE_VAL); }, true},
      {"largest integer", [](RecordWriter& w) { w.put(std::int32_t{2147483647}); }, false},
      {"smallest integer", [](RecordWriter& w) { w.put(std::int32_t{-2147483647 - 1}); }, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    {
      // The guard covers only the making and writing of the value. Its block ends before the read,
      // so the refusal has to work without it.
      TrapsHeldOff quiet;
      OPEN(39, "units_damaged.bin", FileStatus::Unknown, FileForm::Unformatted);
      RecordWriter w;
      c.fill(w);
      w.writeTo(39);
    }
    REWIND(39);
    RecordReader r;
    ASSERT_EQ(r.readFrom(39, "test record"), ReadResult::Ok);
    try {
      // The getter must match the type that fill stored, since the record is read back by type and
      // order.
      if (c.asReal) r.getReal();
      else r.getInt();
      // Reached only when the getter returned normally. An exception of another type is not caught
      // below and fails the test too.
      ADD_FAILURE() << "accepted";
    } catch (const RuntimeError& e) {
      EXPECT_NE(std::string(e.what()).find("in file units_damaged.bin is damaged"), std::string::npos) << e.what();
    }
    CLOSE(39, true);
  }
}

}  // namespace quelt
