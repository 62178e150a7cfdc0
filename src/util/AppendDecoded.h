#pragma once

// Appending decoded records to a vector without writing any of them twice.
//
// resize() would value-initialise every new record before the decoder
// overwrites it, and push_back() checks the capacity and reloads the vector's
// end for every record. A range insert from an iterator that decodes on
// dereference lets the vector reserve once (geometrically) and construct each
// record in place, in a loop whose pointers stay in registers.

#include <cstddef>
#include <iterator>
#include <type_traits>
#include <vector>

namespace util {

namespace detail {

// The records decode(first) .. decode(last - 1) as a random-access range. The
// decoder is held by value: a pointer to it would be reloaded after every
// record store, since the stores may alias it.
template <class Decode>
class DecodingIterator {
 public:
  using iterator_category = std::random_access_iterator_tag;
  using difference_type = std::ptrdiff_t;
  using value_type = std::remove_cvref_t<std::invoke_result_t<const Decode&, std::size_t>>;
  using pointer = void;
  using reference = value_type;

  DecodingIterator(const Decode& decode, std::size_t index) : decode_(decode), index_(index) {}

  // Inlined into the vector's construction loop, whatever the decoder's size:
  // a call per record would keep the iterator in memory.
  [[gnu::always_inline]] value_type operator*() const { return decode_(index_); }
  [[gnu::always_inline]] value_type operator[](difference_type n) const { return decode_(index_ + n); }

  DecodingIterator& operator++() {
    ++index_;
    return *this;
  }
  DecodingIterator operator++(int) {
    DecodingIterator before = *this;
    ++index_;
    return before;
  }
  DecodingIterator& operator--() {
    --index_;
    return *this;
  }
  DecodingIterator operator--(int) {
    DecodingIterator before = *this;
    --index_;
    return before;
  }
  DecodingIterator& operator+=(difference_type n) {
    index_ += n;
    return *this;
  }
  DecodingIterator& operator-=(difference_type n) {
    index_ -= n;
    return *this;
  }
  friend DecodingIterator operator+(DecodingIterator i, difference_type n) { return i += n; }
  friend DecodingIterator operator+(difference_type n, DecodingIterator i) { return i += n; }
  friend DecodingIterator operator-(DecodingIterator i, difference_type n) { return i -= n; }
  friend difference_type operator-(const DecodingIterator& a, const DecodingIterator& b) {
    return static_cast<difference_type>(a.index_) - static_cast<difference_type>(b.index_);
  }
  friend bool operator==(const DecodingIterator& a, const DecodingIterator& b) {
    return a.index_ == b.index_;
  }
  friend auto operator<=>(const DecodingIterator& a, const DecodingIterator& b) {
    return a.index_ <=> b.index_;
  }

 private:
  Decode decode_;
  std::size_t index_;
};

}  // namespace detail

// Appends decode(0), ..., decode(count - 1) to out, each record constructed
// once in its place. The capacity grows geometrically, so a caller appending
// payload after payload copies its records a bounded number of times.
template <class Record, class Decode>
void appendDecoded(std::vector<Record>& out, std::size_t count, const Decode& decode) {
  static_assert(std::is_trivially_copyable_v<Record>,
                "a record that is not trivially copyable is not a few stores to construct");
  using Iterator = detail::DecodingIterator<Decode>;
  out.insert(out.end(), Iterator(decode, 0), Iterator(decode, count));
}

}  // namespace util
