// The unit registry on top of C stdio.
#include "shared/units.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <map>
#include <sys/stat.h>
#include <unistd.h>

#include "shared/stop.h"

namespace quelt {
namespace {

struct Unit {
  std::FILE* file = nullptr;
  std::string name;
  FileForm form = FileForm::Formatted;
  bool scratch = false;
  bool lastWasWrite = false;  // stdio needs a seek between a read and a write
  bool atEnd = true;          // the stream stands at the end of the file
};

std::map<int, Unit>& registry() {
  static std::map<int, Unit> units;
  return units;
}

Unit* find(int unit) {
  auto& r = registry();
  auto it = r.find(unit);
  return it == r.end() ? nullptr : &it->second;
}

bool fileExists(const std::string& name) { return access(name.c_str(), F_OK) == 0; }

std::string trimmed(const std::string& name) {
  std::size_t e = name.find_last_not_of(' ');
  return e == std::string::npos ? std::string() : name.substr(0, e + 1);
}

// A failed read or write of a side file: said on the listing as well (unless the listing itself
// failed), then the run-time error, so the run never goes on as if the file were written.
[[noreturn]] void ioError(int unit, const Unit& u, const char* what) {
  const std::string message = "I/O error on unit " + std::to_string(unit) + " (" + u.name + "): " + what;
  auto listing = registry().find(6);
  if (unit != 6 && listing != registry().end()) {
    std::fprintf(listing->second.file, "\n %s\n", message.c_str());
    std::fflush(listing->second.file);
  }
  runtimeError(message);
}

// Bytes from the stream's position to the end of its file; -1 where that cannot be told. Asks
// the system for the size, so the stream keeps its buffer.
long bytesLeft(std::FILE* f) {
  struct stat st {};
  const long here = std::ftell(f);
  if (here < 0 || fstat(fileno(f), &st) != 0 || !S_ISREG(st.st_mode)) return -1;
  return st.st_size < here ? -1 : static_cast<long>(st.st_size) - here;
}

// Records up to this size are read without asking how much of the file is left: taking the
// memory for one costs nothing, and the read itself then finds a short file.
constexpr std::uint32_t kRecordCheckedAbove = 1u << 20;

// Only a regular file has an end to move; a device (a terminal, /dev/full) is written as it is.
bool isRegularFile(const Unit& u) {
  struct stat st {};
  return fstat(fileno(u.file), &st) == 0 && S_ISREG(st.st_mode);
}

// A sequential write ends the file at this record. Returns what failed, or nullptr.
const char* startWrite(Unit& u) {
  if (u.lastWasWrite) return nullptr;
  if (std::fseek(u.file, 0, SEEK_CUR) != 0) return "seek failed";
  if (!u.atEnd) {
    const long pos = std::ftell(u.file);
    if (pos < 0 || (isRegularFile(u) && ftruncate(fileno(u.file), pos) != 0)) return "truncate failed";
  }
  u.lastWasWrite = true;
  u.atEnd = true;
  return nullptr;
}

void prepareWrite(int unit, Unit& u) {
  if (const char* failed = startWrite(u)) ioError(unit, u, failed);
}

void prepareRead(int unit, Unit& u) {
  if (u.lastWasWrite) {
    if (std::fflush(u.file) != 0 || std::fseek(u.file, 0, SEEK_CUR) != 0) ioError(unit, u, "seek failed");
    u.lastWasWrite = false;
  }
  u.atEnd = false;
}

}  // namespace

void OPEN(int unit, const std::string& rawName, FileStatus status, FileForm form) {
  std::string name = trimmed(rawName);
  if (Unit* u = find(unit)) {
    if (u->name == name && !u->scratch && status != FileStatus::Scratch) return;
    CLOSE(unit);
  }
  Unit u;
  u.name = name;
  u.form = form;
  if (status == FileStatus::Scratch) {
    u.file = std::tmpfile();
    u.scratch = true;
  } else {
    bool exists = fileExists(name);
    if (status == FileStatus::Old && !exists) runtimeError("File not found for unit " + std::to_string(unit) + ": " + name);
    if (status == FileStatus::New && exists) runtimeError("File already exists for unit " + std::to_string(unit) + ": " + name);
    u.file = std::fopen(name.c_str(), exists ? "r+b" : "w+b");
    if (!u.file && exists) u.file = std::fopen(name.c_str(), "rb");  // read-only file
  }
  if (!u.file) runtimeError("Cannot open file for unit " + std::to_string(unit) + ": " + name);
  u.atEnd = false;
  registry()[unit] = u;
}

FileKind fileKind(const std::string& rawName, long* size) {
  struct stat st {};
  if (stat(trimmed(rawName).c_str(), &st) != 0) return FileKind::Missing;
  if (!S_ISREG(st.st_mode)) return FileKind::Other;
  if (size) *size = static_cast<long>(st.st_size);
  return FileKind::Regular;
}

bool openForReading(int unit, const std::string& rawName) {
  std::string name = trimmed(rawName);
  if (find(unit)) CLOSE(unit);
  // Only a regular file is read: a pipe, a device or a folder could hang the run or never end.
  const FileKind kind = fileKind(name);
  if (kind == FileKind::Other) {
    if (Unit* listing = find(6)) std::fprintf(listing->file, " %s IS NOT A REGULAR FILE AND IS NOT READ\n", name.c_str());
    return false;
  }
  if (kind == FileKind::Missing) return false;
  std::FILE* f = std::fopen(name.c_str(), "rb");
  if (!f) return false;
  Unit u;
  u.file = f;
  u.name = name;
  u.atEnd = false;
  registry()[unit] = u;
  return true;
}

void CLOSE(int unit, bool deleteFile) {
  Unit* u = find(unit);
  if (!u) return;
  // What stdio still holds is written now; a file that cannot take it is an error, not a file
  // silently left short.
  const bool failed = std::ferror(u->file) != 0 || std::fclose(u->file) != 0;
  if (deleteFile && !u->scratch) std::remove(u->name.c_str());
  Unit closed = *u;
  registry().erase(unit);
  if (failed && !deleteFile) ioError(unit, closed, "write failed");
}

void REWIND(int unit) {
  Unit* u = find(unit);
  if (!u) return;
  if (std::fflush(u->file) != 0) ioError(unit, *u, "write failed");
  std::rewind(u->file);
  u->lastWasWrite = false;
  u->atEnd = false;
}

bool unitIsOpen(int unit) { return find(unit) != nullptr; }

std::string unitFileName(int unit) {
  Unit* u = find(unit);
  return u ? u->name : std::string();
}

void writeLine(int unit, std::string_view text) {
  Unit* u = find(unit);
  if (!u) {
    if (unit == 6) {
      std::fwrite(text.data(), 1, text.size(), stdout);
      std::fputc('\n', stdout);
      return;
    }
    runtimeError("Write to unit " + std::to_string(unit) + ", which is not connected to a file");
  }
  prepareWrite(unit, *u);
  if (std::fwrite(text.data(), 1, text.size(), u->file) != text.size() || std::fputc('\n', u->file) == EOF)
    ioError(unit, *u, "write failed");
}

bool writeLineChecked(int unit, std::string_view text) {
  Unit* u = find(unit);
  if (!u || startWrite(*u) != nullptr) return false;
  const bool written = std::fwrite(text.data(), 1, text.size(), u->file) == text.size() &&
                       std::fputc('\n', u->file) != EOF && std::fflush(u->file) == 0;
  if (!written) std::clearerr(u->file);
  return written;
}

ReadResult readLine(int unit, std::string& text) {
  Unit* u = find(unit);
  if (!u) runtimeError("Read from unit " + std::to_string(unit) + ", which is not connected to a file");
  prepareRead(unit, *u);
  text.clear();
  int c = std::fgetc(u->file);
  if (c == EOF) {
    u->atEnd = true;
    return std::ferror(u->file) ? ReadResult::Error : ReadResult::End;
  }
  // A line longer than any record the program reads keeps its first kLongestLine characters.
  while (c != EOF && c != '\n') {
    if (text.size() < kLongestLine) text.push_back(static_cast<char>(c));
    c = std::fgetc(u->file);
  }
  if (!text.empty() && text.back() == '\r') text.pop_back();
  if (c == EOF) u->atEnd = true;
  return ReadResult::Ok;
}

namespace {
bool putLength(std::FILE* f, std::uint32_t n) {
  unsigned char b[4] = {static_cast<unsigned char>(n), static_cast<unsigned char>(n >> 8),
                        static_cast<unsigned char>(n >> 16), static_cast<unsigned char>(n >> 24)};
  return std::fwrite(b, 1, 4, f) == 4;
}
bool getLength(std::FILE* f, std::uint32_t& n) {
  unsigned char b[4];
  if (std::fread(b, 1, 4, f) != 4) return false;
  n = b[0] | (b[1] << 8) | (b[2] << 16) | (static_cast<std::uint32_t>(b[3]) << 24);
  return true;
}
}  // namespace

void writeRecord(int unit, const std::vector<unsigned char>& bytes) {
  Unit* u = find(unit);
  if (!u) runtimeError("Write to unit " + std::to_string(unit) + ", which is not connected to a file");
  prepareWrite(unit, *u);
  auto n = static_cast<std::uint32_t>(bytes.size());
  // Each record goes to the file at once: a restart or density file that the disk cannot take
  // fails here, before any line says it was written.
  // (A scratch file, written record by record in the integral build, lives only for the run and
  // is read back by it, which would find it short; it keeps its buffer.)
  if (!putLength(u->file, n) || std::fwrite(bytes.data(), 1, bytes.size(), u->file) != bytes.size() ||
      !putLength(u->file, n) || (!u->scratch && std::fflush(u->file) != 0))
    ioError(unit, *u, "write failed");
}

ReadResult readRecord(int unit, std::vector<unsigned char>& bytes) {
  Unit* u = find(unit);
  if (!u) runtimeError("Read from unit " + std::to_string(unit) + ", which is not connected to a file");
  prepareRead(unit, *u);
  std::uint32_t n = 0, tail = 0;
  if (!getLength(u->file, n)) {
    u->atEnd = true;
    return std::ferror(u->file) ? ReadResult::Error : ReadResult::End;
  }
  // A length marker longer than what is left of the file is damage: refuse it before taking the
  // memory it names.
  if (n > kRecordCheckedAbove) {
    const long left = bytesLeft(u->file);
    if (left >= 0 && static_cast<unsigned long>(left) < static_cast<unsigned long>(n) + 4) return ReadResult::Error;
  }
  bytes.resize(n);
  if (std::fread(bytes.data(), 1, n, u->file) != n || !getLength(u->file, tail) || tail != n)
    return ReadResult::Error;
  return ReadResult::Ok;
}

void flushUnit(int unit) {
  if (Unit* u = find(unit)) std::fflush(u->file);
}

void flushAllUnits() {
  for (auto& [n, u] : registry()) std::fflush(u.file);
  std::fflush(stdout);
}

bool closeAllUnits() {
  // The side files first, so that the listing can still say which of them failed.
  std::vector<std::string> failures;
  for (auto& [n, u] : registry()) {
    if (n == 6) continue;
    if (std::ferror(u.file) != 0 || std::fclose(u.file) != 0)
      failures.push_back("I/O error on unit " + std::to_string(n) + " (" + u.name + "): write failed");
  }
  if (Unit* listing = find(6)) {
    for (const std::string& f : failures) std::fprintf(listing->file, "\n %s\n", f.c_str());
    if (std::ferror(listing->file) != 0 || std::fclose(listing->file) != 0)
      failures.push_back("I/O error on unit 6 (" + listing->name + "): write failed");
  }
  registry().clear();
  std::fflush(stdout);
  for (const std::string& f : failures) std::fprintf(stderr, "%s\n", f.c_str());
  return failures.empty();
}

RecordWriter& RecordWriter::put(std::int32_t v) {
  auto x = static_cast<std::uint32_t>(v);
  for (int k = 0; k < 4; ++k) buf_.push_back(static_cast<unsigned char>(x >> (8 * k)));
  return *this;
}
RecordWriter& RecordWriter::put(double v) {
  std::uint64_t x;
  std::memcpy(&x, &v, 8);
  for (int k = 0; k < 8; ++k) buf_.push_back(static_cast<unsigned char>(x >> (8 * k)));
  return *this;
}
RecordWriter& RecordWriter::put(const double* v, long n) {
  for (long i = 0; i < n; ++i) put(v[i]);
  return *this;
}
RecordWriter& RecordWriter::put(const std::int32_t* v, long n) {
  for (long i = 0; i < n; ++i) put(v[i]);
  return *this;
}
RecordWriter& RecordWriter::putText(std::string_view s, std::size_t length) {
  for (std::size_t i = 0; i < length; ++i) buf_.push_back(i < s.size() ? static_cast<unsigned char>(s[i]) : ' ');
  return *this;
}
void RecordWriter::writeTo(int unit) {
  writeRecord(unit, buf_);
  buf_.clear();
}

ReadResult RecordReader::readFrom(int unit, const char* what) {
  what_ = what;
  file_ = unitFileName(unit);
  pos_ = 0;
  return readRecord(unit, buf_);
}
void RecordReader::need(std::size_t n) {
  if (pos_ + n > buf_.size())
    runtimeError("Record of " + what_ + " is shorter than expected (" + std::to_string(buf_.size()) + " bytes)");
}
void RecordReader::damaged(const std::string& what) const {
  const std::string where = what_.find(file_) == std::string::npos ? " in file " + file_ : "";
  runtimeError("Record of " + what_ + where + " is damaged: it holds " + what);
}
std::int32_t RecordReader::getInt() {
  need(4);
  std::uint32_t x = 0;
  for (int k = 0; k < 4; ++k) x |= static_cast<std::uint32_t>(buf_[pos_ + k]) << (8 * k);
  pos_ += 4;
  const auto v = static_cast<std::int32_t>(x);
  if (v > kLargestStoredInteger || v < -kLargestStoredInteger) damaged("the integer " + std::to_string(v));
  return v;
}
double RecordReader::getReal() {
  need(8);
  std::uint64_t x = 0;
  for (int k = 0; k < 8; ++k) x |= static_cast<std::uint64_t>(buf_[pos_ + k]) << (8 * k);
  pos_ += 8;
  double v;
  std::memcpy(&v, &x, 8);
  if (!std::isfinite(v)) damaged("a real that is not a finite number");
  return v;
}
void RecordReader::get(double* v, long n) {
  for (long i = 0; i < n; ++i) v[i] = getReal();
}
void RecordReader::get(std::int32_t* v, long n) {
  for (long i = 0; i < n; ++i) v[i] = getInt();
}
std::string RecordReader::getText(std::size_t length) {
  need(length);
  std::string s(reinterpret_cast<const char*>(buf_.data() + pos_), length);
  pos_ += length;
  return s;
}
void RecordReader::finish() {
  if (pos_ != buf_.size())
    runtimeError("Record of " + what_ + " is longer than expected (" + std::to_string(buf_.size()) + " bytes)");
}

}  // namespace quelt
