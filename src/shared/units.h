// The unit registry: the small unit numbers through which routines read and write files, each
// bound to a file by name in the working directory. Unit 6 is the console until a file is opened
// on it. Formatted units hold text records (one line each); unformatted units hold records framed
// by a 4-byte little-endian length before and after, checked on every read.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace quelt {

enum class FileStatus { Unknown, Old, New, Scratch };
enum class FileForm { Formatted, Unformatted };
enum class ReadResult { Ok, End, Error };

// Opening a unit already open on the same file does nothing; on another file the old one is
// closed first. Status Old on a missing file and New on an existing one are run-time errors;
// Unknown creates a missing file and keeps an existing one (writing starts where the unit stands).
void OPEN(int unit, const std::string& name, FileStatus status = FileStatus::Unknown,
          FileForm form = FileForm::Formatted);
// Like OPEN with status Old, but reports a missing or unreadable file instead of stopping, and
// never creates or writes the file.
// What a name stands for: nothing, a regular file, or something else (a pipe, a device, a folder).
enum class FileKind { Missing, Regular, Other };
// With size, a regular file's size in bytes is stored there as well.
FileKind fileKind(const std::string& name, long* size = nullptr);
// Opens an existing regular file read-only; false when it is missing or unreadable, and also
// (with a line on the listing) when the name is not a regular file.
bool openForReading(int unit, const std::string& name);
void CLOSE(int unit, bool deleteFile = false);
void REWIND(int unit);
bool unitIsOpen(int unit);
std::string unitFileName(int unit);  // "" for a unit not open

// One formatted record. A write after a read or a rewind makes this record the last of the file.
void writeLine(int unit, std::string_view text);
// Lines are kept up to this length; the rest of a longer line is passed over.
inline constexpr std::size_t kLongestLine = 65536;
ReadResult readLine(int unit, std::string& text);  // the record without its line end
// The same write for a caller that handles a failure itself: the record is written and pushed
// to the file at once, and false is returned when the unit cannot take it (a full device, a
// unit not connected), with no run-time error.
bool writeLineChecked(int unit, std::string_view text);

// One unformatted record.
void writeRecord(int unit, const std::vector<unsigned char>& bytes);
ReadResult readRecord(int unit, std::vector<unsigned char>& bytes);

// Hands what a unit holds to the system; a unit not open is left alone.
void flushUnit(int unit);
void flushAllUnits();
// Closes every unit; false when a file could not take what was still to be written (each such
// file is named on standard error).
bool closeAllUnits();

// Builds one unformatted record from 32-bit integers and 64-bit reals in order.
class RecordWriter {
 public:
  RecordWriter& put(std::int32_t v);
  RecordWriter& put(double v);
  RecordWriter& put(const double* v, long n);
  RecordWriter& put(const std::int32_t* v, long n);
  RecordWriter& putText(std::string_view s, std::size_t length);
  void writeTo(int unit);
  const std::vector<unsigned char>& bytes() const { return buf_; }

 private:
  std::vector<unsigned char> buf_;
};

// Reads back one record; every get checks that the record holds the bytes asked for, and
// finish() checks that nothing is left over, so a record of another layout is refused with a
// clear run-time error instead of being misread. The files these records come from are all the
// program's own and hold only finite reals and integers of modest size: a real that is not
// finite, or an integer beyond kLargestStoredInteger in size, is damage, refused the same way
// with the file named.
inline constexpr std::int32_t kLargestStoredInteger = 1000000000;
class RecordReader {
 public:
  // Reads the next record of the unit; End or Error is returned, never thrown.
  ReadResult readFrom(int unit, const char* what);
  std::int32_t getInt();
  double getReal();
  void get(double* v, long n);
  void get(std::int32_t* v, long n);
  std::string getText(std::size_t length);
  std::size_t size() const { return buf_.size(); }
  std::size_t remaining() const { return buf_.size() - pos_; }
  void finish();

 private:
  void need(std::size_t n);
  [[noreturn]] void damaged(const std::string& what) const;
  std::vector<unsigned char> buf_;
  std::size_t pos_ = 0;
  std::string what_;
  std::string file_;
};

}  // namespace quelt
