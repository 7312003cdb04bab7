// Fixed-capacity, 1-based, bounds-checked arrays for the shared areas and work space.
// Every array carries its qualified name, so an overrun reads "MOLSPEC.ATNUM(221)" in the
// run-time error instead of corrupting a neighbour. A matrix is stored column by column, the
// first index fastest. Hot loops check their range once and then work on raw().
#pragma once
#include <cstddef>
#include <string>
#include <vector>

namespace quelt {

[[noreturn]] void arrayBoundError(const char* name, long i, long j = -1, long k = -1,
                                  long l = -1);

template <class T>
class Array1 {
 public:
  explicit Array1(const char* name = "array") : name_(name) {}
  Array1(const char* name, int n, T fill = T()) : name_(name) { resize(n, fill); }
  void resize(int n, T fill = T()) { data_.assign(static_cast<std::size_t>(n), fill); }
  void fill(T v) { data_.assign(data_.size(), v); }
  int size() const { return static_cast<int>(data_.size()); }
  T& operator()(int i) {
    if (i < 1 || i > size()) arrayBoundError(name_, i);
    return data_[static_cast<std::size_t>(i - 1)];
  }
  const T& operator()(int i) const {
    if (i < 1 || i > size()) arrayBoundError(name_, i);
    return data_[static_cast<std::size_t>(i - 1)];
  }
  // raw()[0] is element 1.
  T* raw() { return data_.data(); }
  const T* raw() const { return data_.data(); }
  // Range check for a hot loop over elements first..last before it uses raw().
  void check(int first, int last) const {
    if (first <= last && (first < 1 || last > size())) arrayBoundError(name_, first < 1 ? first : last);
  }
  const char* name() const { return name_; }

 private:
  const char* name_;
  std::vector<T> data_;
};

template <class T>
class Array2 {
 public:
  explicit Array2(const char* name = "array") : name_(name) {}
  Array2(const char* name, int rows, int cols, T fill = T()) : name_(name) { resize(rows, cols, fill); }
  void resize(int rows, int cols, T fill = T()) {
    rows_ = rows;
    cols_ = cols;
    data_.assign(static_cast<std::size_t>(rows) * static_cast<std::size_t>(cols), fill);
  }
  void fill(T v) { data_.assign(data_.size(), v); }
  int rows() const { return rows_; }
  int cols() const { return cols_; }
  int size() const { return static_cast<int>(data_.size()); }
  T& operator()(int i, int j) {
    if (i < 1 || i > rows_ || j < 1 || j > cols_) arrayBoundError(name_, i, j);
    return data_[idx(i, j)];
  }
  const T& operator()(int i, int j) const {
    if (i < 1 || i > rows_ || j < 1 || j > cols_) arrayBoundError(name_, i, j);
    return data_[idx(i, j)];
  }
  // Linear (column-major) element access, 1-based, for routines that pass a column as a vector.
  T& operator()(int k) {
    if (k < 1 || k > size()) arrayBoundError(name_, k);
    return data_[static_cast<std::size_t>(k - 1)];
  }
  const T& operator()(int k) const {
    if (k < 1 || k > size()) arrayBoundError(name_, k);
    return data_[static_cast<std::size_t>(k - 1)];
  }
  T* raw() { return data_.data(); }
  const T* raw() const { return data_.data(); }
  const char* name() const { return name_; }

 private:
  std::size_t idx(int i, int j) const {
    return static_cast<std::size_t>(j - 1) * static_cast<std::size_t>(rows_) + static_cast<std::size_t>(i - 1);
  }
  const char* name_;
  int rows_ = 0, cols_ = 0;
  std::vector<T> data_;
};

template <class T>
class Array4 {
 public:
  explicit Array4(const char* name = "array") : name_(name) {}
  void resize(int n1, int n2, int n3, int n4, T fill = T()) {
    n_[0] = n1; n_[1] = n2; n_[2] = n3; n_[3] = n4;
    data_.assign(static_cast<std::size_t>(n1) * n2 * n3 * n4, fill);
  }
  void fill(T v) { data_.assign(data_.size(), v); }
  T& operator()(int i, int j, int k, int l) {
    if (i < 1 || i > n_[0] || j < 1 || j > n_[1] || k < 1 || k > n_[2] || l < 1 || l > n_[3])
      arrayBoundError(name_, i, j, k, l);
    return data_[((static_cast<std::size_t>(l - 1) * n_[2] + (k - 1)) * n_[1] + (j - 1)) * n_[0] + (i - 1)];
  }
  const T& operator()(int i, int j, int k, int l) const { return const_cast<Array4*>(this)->operator()(i, j, k, l); }
  T* raw() { return data_.data(); }
  const char* name() const { return name_; }

 private:
  const char* name_;
  int n_[4] = {0, 0, 0, 0};
  std::vector<T> data_;
};

// Position of element (i, j) of a packed lower triangle held by rows; i >= j.
constexpr long packedIndex(long i, long j) { return i * (i - 1) / 2 + j; }

}  // namespace quelt
