#pragma once

#include <tcl.h>

#include <concepts>
#include <cstdint>
#include <initializer_list>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace ostrac::tk {

// One counted reference to a Tcl value.
class Obj {
 public:
  Obj() = default;
  explicit Obj(Tcl_Obj* obj) : obj_(obj) {
    if (obj_) Tcl_IncrRefCount(obj_);
  }
  Obj(const Obj& other) : Obj(other.obj_) {}
  Obj(Obj&& other) noexcept : obj_(other.obj_) { other.obj_ = nullptr; }
  Obj& operator=(Obj other) noexcept {
    std::swap(obj_, other.obj_);
    return *this;
  }
  ~Obj() {
    if (obj_) Tcl_DecrRefCount(obj_);
  }

  static Obj text(std::string_view s);
  static Obj integer(std::int64_t v);
  static Obj real(double v);
  static Obj list(const std::vector<Obj>& items) { return list(std::span<const Obj>(items)); }
  static Obj list(std::initializer_list<Obj> items) { return list(std::span<const Obj>(items.begin(), items.size())); }
  static Obj list(std::span<const Obj> items);

  Tcl_Obj* get() const { return obj_; }
  explicit operator bool() const { return obj_ != nullptr; }

  // The value read as a string (UTF-8), an integer, a real, a boolean or a list.
  std::string str() const;
  std::int64_t as_int(Tcl_Interp* interp = nullptr) const;
  double as_double(Tcl_Interp* interp = nullptr) const;
  bool as_bool(Tcl_Interp* interp = nullptr) const;
  std::vector<Obj> elements(Tcl_Interp* interp = nullptr) const;
  std::vector<std::string> strings(Tcl_Interp* interp = nullptr) const;

 private:
  Tcl_Obj* obj_ = nullptr;
};

// One word of a command: always a value of its own, never parsed as script.
class Word {
 public:
  Word(const char* s) : obj_(Obj::text(s)) {}
  Word(std::string_view s) : obj_(Obj::text(s)) {}
  Word(const std::string& s) : obj_(Obj::text(s)) {}
  template <std::integral T>
    requires(!std::same_as<T, bool> && !std::same_as<T, char>)
  Word(T v) : obj_(Obj::integer(static_cast<std::int64_t>(v))) {}
  template <std::floating_point T>
  Word(T v) : obj_(Obj::real(static_cast<double>(v))) {}
  Word(Obj obj) : obj_(std::move(obj)) {}
  Word(const std::vector<std::string>& items);

  // A Tcl list of the given words, for options such as -padx {8 0}.
  static Word list(std::initializer_list<Word> items);

  const Obj& obj() const { return obj_; }

 private:
  Obj obj_;
};

// "-option value" pairs of a widget command.
struct Option {
  std::string_view name;
  Word value;
};
using Options = std::vector<Option>;

}  // namespace ostrac::tk
