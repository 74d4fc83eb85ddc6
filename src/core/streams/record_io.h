// One description of a record, run in both directions. A record's fields are written once, as a
// function template over the direction:
//
//   template <class IO, class R>       // R is the record, const when saving
//   void TransferThing(IO& io, R& r) {
//     io.Str(r.Name);
//     io.Int(r.Count);
//     if (io.Since(116)) io.Int(r.Level);   // a field the older versions do not have
//     if (io.Before(120)) io.Int(r.Legacy);  // a field that version 120 dropped
//   }
//
// and run with a TRecordSaver to write the record or a TRecordLoader to read it, so loader and
// saver can never disagree on the order, the sizes or the version gates. The byte forms are those
// of stream_records.h (4-byte integers, 1-byte flags, length-prefixed strings, 10-byte reals).
// Parts that differ by direction (a pointer saved as a name, a value saved with its type) use
// `if constexpr (IO::kLoading)` inside the same function.
//
// Counts: `io.Count(n, min_bytes)` refuses, when loading, a negative count or one the bytes left
// cannot hold at `min_bytes` bytes an element, with the stream's read error; a record whose own
// error names its data passes it: `io.Count(n, min_bytes, TMsg::ParamDataError)`. Further bounds
// of a record (a largest count, a product of sizes) are checked in its `IO::kLoading` part.
//
// Lists: `io.List(r.Items, [](auto& io, auto& item) { TransferItem(io, item); })` runs the count
// and then the element description over every element. The count is bounded by the element's
// least size, which the element description gives by a sizing pass (below). Loading reads the
// elements, each made default first, into a new list and puts it in place only once all of them
// were read, so a record that ends early leaves the list as it was. A list of owners
// (`std::unique_ptr`) gets null elements, which the element description fills when loading (the
// sizing pass runs it over a made element).
//
// Sizing: a TRecordSizer runs a description as the saver does and only counts the least bytes a
// record of its version takes (every string empty, every list and count 0, an object as a made
// one saves, or what its class's static LeastStoredBytes() gives where a made one is not the
// least: a value that may be stored with no element). `LeastBytes(version, record, describe)` gives the bound of a count whose elements a
// description writes by hand; no minimum size is computed beside a description.
//
// Columns: a table stored column by column (every row's first field, then every row's second, ...)
// is described by its row description: `TransferColumns(io, rows, {1, 1, 2}, each)` runs `each`
// over every row once a column, passing on only that column's fields (the numbers: how many fields
// each column takes, in order). `ColumnList` puts the row count before them, bounded by the row's
// least size.
//
// A format that reads what is there (stream_records.h's lenient reads) loads with
// `TRecordLoader(stream, version, TReadMode::Lenient)`: missing bytes read as 0, a count is never
// refused (a negative one reads as 0) and a list ends with the stream.
//
// Raw bytes of a size the record knows from elsewhere (a table's record of its columns' sizes, a
// fixed-width code): `io.Raw(data, size)`; a record that ends early raises EReadError.
//
// A field that loading hands to a setter (which redraws, loads a picture, clamps) names the value
// saved and the setter, as a generic lambda so that its body is compiled for loading only:
//
//     io.Str(r.source_, [&](auto v) { r.SetSource(v); });
//
// The setter's call must take the value as it comes (a call whose arguments do not depend on `v`
// is checked against the const record of the saver); a value converted on the way in is read
// into a local and set under `if constexpr (IO::kLoading)`.
// An object whose stream form is read in the record's version (LoadFromStream(stream, version))
// goes through `io.Versioned(object)`; a virtual one dispatches to its kind.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <memory>
#include <string>
#include <type_traits>
#include <utility>

#include "core/errors.h"
#include "core/streams/stream.h"
#include "core/streams/stream_records.h"

namespace kova {

class TRecordSaver {
 public:
  static constexpr bool kLoading = false;

  // `version` is the version the record is written in (the newest: every gate is open).
  explicit TRecordSaver(TStream& stream, int32_t version = INT32_MAX) : stream_(stream), version_(version) {}

  TStream& Stream() const { return stream_; }
  int32_t Version() const { return version_; }
  // True when the record's version has the fields added in `first_version`.
  bool Since(int32_t first_version) const { return version_ >= first_version; }
  // True when the record's version still has a field that `dropped_in` and later versions lack.
  bool Before(int32_t dropped_in) const { return version_ < dropped_in; }

  void Int(const int32_t& v) { WriteStreamInteger(stream_, v); }
  void Byte(const uint8_t& v) { WriteStreamByte(stream_, v); }
  void Bool(const bool& v) { WriteStreamBool(stream_, v); }
  void Str(const std::string& v) { WriteStreamString(stream_, v); }
  void Ext(const long double& v) { WriteStreamExtended(stream_, v); }
  void Raw(const uint8_t* data, int64_t size) { stream_.WriteBuffer(data, size); }
  // A list's element count; loading refuses a count the bytes left cannot hold at `min_bytes`
  // bytes an element.
  void Count(const int32_t& n, int64_t /*min_bytes*/) { WriteStreamInteger(stream_, n); }
  // The same, refused with `error` (an EReadError) when loading.
  void Count(const int32_t& n, int64_t /*min_bytes*/, TMsg /*error*/) { WriteStreamInteger(stream_, n); }
  template <class V, class F>
  void List(const V& list, F&& each) {
    WriteStreamInteger(stream_, static_cast<int32_t>(list.size()));
    for (const auto& element : list) each(*this, element);
  }
  template <class V, class F>
  void List(const V& list, TMsg /*error*/, F&& each) {
    List(list, each);
  }
  // An object with its own stream form (SaveToStream / LoadFromStream).
  template <class T>
  void Object(const T& object) {
    object.SaveToStream(stream_);
  }
  template <class T>
  void Versioned(const T& object) {
    object.SaveToStream(stream_);
  }
  // Fields loaded through a setter: saving writes `v` and never calls `set`.
  template <class F>
  void Int(const int32_t& v, F&& /*set*/) { Int(v); }
  template <class F>
  void Byte(const uint8_t& v, F&& /*set*/) { Byte(v); }
  template <class F>
  void Bool(const bool& v, F&& /*set*/) { Bool(v); }
  template <class F>
  void Str(const std::string& v, F&& /*set*/) { Str(v); }

 private:
  TStream& stream_;
  int32_t version_;
};

// The sizing pass: runs a description as the saver does, over a record of the caller's, and counts
// the least bytes a record of `version` takes: a string its length (4), a list or count its count
// (4), raw bytes their size, an object what a made one (default) writes.
class TRecordSizer {
 public:
  static constexpr bool kLoading = false;

  explicit TRecordSizer(int32_t version = INT32_MAX) : version_(version) {}

  int64_t Bytes() const { return bytes_; }
  int32_t Version() const { return version_; }
  bool Since(int32_t first_version) const { return version_ >= first_version; }
  bool Before(int32_t dropped_in) const { return version_ < dropped_in; }

  void Int(const int32_t& /*v*/) { bytes_ += 4; }
  void Byte(const uint8_t& /*v*/) { bytes_ += 1; }
  void Bool(const bool& /*v*/) { bytes_ += 1; }
  void Str(const std::string& /*v*/) { bytes_ += 4; }
  void Ext(const long double& /*v*/) { bytes_ += 10; }
  void Raw(const uint8_t* /*data*/, int64_t size) { bytes_ += size; }
  void Count(const int32_t& /*n*/, int64_t /*min_bytes*/) { bytes_ += 4; }
  void Count(const int32_t& /*n*/, int64_t /*min_bytes*/, TMsg /*error*/) { bytes_ += 4; }
  template <class V, class F>
  void List(const V& /*list*/, F&& /*each*/) { bytes_ += 4; }
  template <class V, class F>
  void List(const V& /*list*/, TMsg /*error*/, F&& /*each*/) { bytes_ += 4; }
  template <class T>
  void Object(const T& /*object*/) { bytes_ += LeastObjectBytes<T>(); }
  template <class T>
  void Versioned(const T& /*object*/) { bytes_ += LeastObjectBytes<T>(); }
  template <class F>
  void Int(const int32_t& v, F&& /*set*/) { Int(v); }
  template <class F>
  void Byte(const uint8_t& v, F&& /*set*/) { Byte(v); }
  template <class F>
  void Bool(const bool& v, F&& /*set*/) { Bool(v); }
  template <class F>
  void Str(const std::string& v, F&& /*set*/) { Str(v); }

 private:
  template <class T>
  static int64_t LeastObjectBytes() {
    if constexpr (requires { T::LeastStoredBytes(); }) {
      return T::LeastStoredBytes();
    } else {
      TMemoryStream written;
      T().SaveToStream(written);
      return written.GetSize();
    }
  }

  int32_t version_;
  int64_t bytes_ = 0;
};

// The least bytes `describe(io, record)` takes in `version`, counted over `record` (its lists
// and columns as they are: a record with one row in its columns gives the least bytes of a row).
template <class R, class F>
int64_t LeastBytes(int32_t version, const R& record, F&& describe) {
  TRecordSizer io(version);
  describe(io, record);
  return io.Bytes();
}

// The least bytes of one element of a list of E (an owner is sized over a made element).
template <class E, class F>
int64_t LeastElementBytes(int32_t version, F&& each) {
  if constexpr (requires { typename E::element_type; }) {
    const E made = std::make_unique<typename E::element_type>();
    return LeastBytes(version, made, each);
  } else {
    return LeastBytes(version, E{}, each);
  }
}

class TRecordLoader {
 public:
  static constexpr bool kLoading = true;
  static constexpr int32_t kListReserve = 4096;

  // `version` is the version the record was written in; fields of later versions are not read.
  explicit TRecordLoader(TStream& stream, int32_t version = INT32_MAX) : stream_(stream), version_(version) {}
  TRecordLoader(TStream& stream, int32_t version, TReadMode mode) : stream_(stream), version_(version), mode_(mode) {}

  TStream& Stream() const { return stream_; }
  int32_t Version() const { return version_; }
  bool Since(int32_t first_version) const { return version_ >= first_version; }
  bool Before(int32_t dropped_in) const { return version_ < dropped_in; }

  // Checked reads: a record that ends early raises EReadError.
  void Int(int32_t& v) { v = ReadStreamInteger(stream_, mode_); }
  void Byte(uint8_t& v) { v = ReadStreamByte(stream_, mode_); }
  void Bool(bool& v) { v = ReadStreamBool(stream_, mode_); }
  void Str(std::string& v) { v = ReadStreamString(stream_, mode_); }
  void Ext(long double& v) { v = ReadStreamExtended(stream_, mode_); }
  void Raw(uint8_t* data, int64_t size) { stream_.ReadBuffer(data, size); }
  void Count(int32_t& n, int64_t min_bytes) { Count(n, min_bytes, TMsg::StreamReadError); }
  void Count(int32_t& n, int64_t min_bytes, TMsg error) {
    n = ReadStreamInteger(stream_, mode_);
    if (n < 0 || (min_bytes > 0 && n > stream_.Remaining() / min_bytes)) {
      if (mode_ == TReadMode::Checked) Raise<EReadError>(error);
      if (n < 0) n = 0;
    }
  }
  template <class V, class F>
  void List(V& list, F&& each) {
    List(list, TMsg::StreamReadError, each);
  }
  template <class V, class F>
  void List(V& list, TMsg error, F&& each) {
    int32_t n = 0;
    Count(n, LeastElementBytes<typename V::value_type>(version_, each), error);
    // Grown as the elements are read, so a count the bytes could only just hold reserves no more
    // than kListReserve elements ahead.
    V read;
    read.reserve(static_cast<size_t>(n < kListReserve ? n : kListReserve));
    for (int32_t i = 0; i < n && (mode_ == TReadMode::Checked || stream_.Remaining() > 0); ++i) {
      each(*this, read.emplace_back());
    }
    list = std::move(read);
  }
  template <class T>
  void Object(T& object) {
    object.LoadFromStream(stream_);
  }
  template <class T>
  void Versioned(T& object) {
    object.LoadFromStream(stream_, version_);
  }
  // Fields loaded through a setter: loading reads the value as the plain reads do (in the
  // loader's mode) and passes it to `set`.
  template <class F>
  void Int(const int32_t& /*saved*/, F&& set) { set(Read<int32_t>(&TRecordLoader::Int)); }
  template <class F>
  void Byte(const uint8_t& /*saved*/, F&& set) { set(Read<uint8_t>(&TRecordLoader::Byte)); }
  template <class F>
  void Bool(const bool& /*saved*/, F&& set) { set(Read<bool>(&TRecordLoader::Bool)); }
  template <class F>
  void Str(const std::string& /*saved*/, F&& set) { set(Read<std::string>(&TRecordLoader::Str)); }

 private:
  template <class V>
  V Read(void (TRecordLoader::*read)(V&)) {
    V v{};
    (this->*read)(v);
    return v;
  }

  TStream& stream_;
  int32_t version_;
  TReadMode mode_ = TReadMode::Checked;
};

// Passes on to `io` only the fields of one column of a row description: those whose place among
// the description's fields is in [first, end).
template <class IO>
class TColumnFields {
 public:
  static constexpr bool kLoading = IO::kLoading;

  TColumnFields(IO& io, int first, int end) : io_(io), first_(first), end_(end) {}

  int32_t Version() const { return io_.Version(); }
  bool Since(int32_t first_version) const { return io_.Since(first_version); }
  bool Before(int32_t dropped_in) const { return io_.Before(dropped_in); }

  template <class T>
  void Int(T& v) { if (Take()) io_.Int(v); }
  template <class T>
  void Byte(T& v) { if (Take()) io_.Byte(v); }
  template <class T>
  void Bool(T& v) { if (Take()) io_.Bool(v); }
  template <class T>
  void Str(T& v) { if (Take()) io_.Str(v); }
  template <class T>
  void Ext(T& v) { if (Take()) io_.Ext(v); }

 private:
  bool Take() {
    const int at = next_++;
    return at >= first_ && at < end_;
  }

  IO& io_;
  int first_;
  int end_;
  int next_ = 0;
};

template <class IO, class V, class F>
void TransferColumns(IO& io, V& rows, std::initializer_list<int> widths, F&& each) {
  int first = 0;
  for (const int width : widths) {
    for (auto& row : rows) {
      TColumnFields<IO> column(io, first, first + width);
      each(column, row);
    }
    first += width;
  }
}

template <class IO, class V, class F>
void ColumnList(IO& io, V& rows, std::initializer_list<int> widths, F&& each) {
  int32_t n = static_cast<int32_t>(rows.size());
  io.Count(n, LeastElementBytes<typename V::value_type>(io.Version(), each));
  if constexpr (IO::kLoading) {
    V read(static_cast<size_t>(n));
    TransferColumns(io, read, widths, each);
    rows = std::move(read);
  } else {
    TransferColumns(io, rows, widths, each);
  }
}

}  // namespace kova
