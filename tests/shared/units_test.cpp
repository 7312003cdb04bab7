#include "shared/units.h"

#include <gtest/gtest.h>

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
  EXPECT_THROW(r.finish(), RuntimeError);  // a reader expecting fewer values refuses the record
  CLOSE(32, true);
}

TEST(Units, TruncatedRecordIsAnErrorNotAMisread) {
  OPEN(33, "units_trunc.bin", FileStatus::Unknown, FileForm::Unformatted);
  RecordWriter w;
  w.put(1.0).put(2.0).writeTo(33);
  CLOSE(33);
  {
    std::ifstream in("units_trunc.bin", std::ios::binary);
    std::string all((std::istreambuf_iterator<char>(in)), {});
    std::ofstream out("units_trunc.bin", std::ios::binary | std::ios::trunc);
    out << all.substr(0, all.size() - 3);
  }
  OPEN(33, "units_trunc.bin", FileStatus::Old, FileForm::Unformatted);
  std::vector<unsigned char> rec;
  EXPECT_EQ(readRecord(33, rec), ReadResult::Error);
  CLOSE(33, true);
}

}  // namespace quelt
