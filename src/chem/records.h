// A read-only view of an array of owned records: what a const ChemDatabase
// hands out, so that a calculation can look at the records but not change
// them.
#pragma once

#include <cstddef>
#include <memory>
#include <vector>

namespace velquar {

template <class T>
class record_view {
 public:
  using storage = std::vector<std::unique_ptr<T>>;

  class iterator {
   public:
    explicit iterator(typename storage::const_iterator it) : it_(it) {}
    const T* operator*() const { return it_->get(); }
    iterator& operator++() {
      ++it_;
      return *this;
    }
    bool operator==(const iterator& other) const { return it_ == other.it_; }
    bool operator!=(const iterator& other) const { return it_ != other.it_; }

   private:
    typename storage::const_iterator it_;
  };

  explicit record_view(const storage& records) : records_(&records) {}
  size_t size() const { return records_->size(); }
  bool empty() const { return records_->empty(); }
  const T* operator[](size_t i) const { return (*records_)[i].get(); }
  iterator begin() const { return iterator(records_->begin()); }
  iterator end() const { return iterator(records_->end()); }

 private:
  const storage* records_;
};

}  // namespace velquar
