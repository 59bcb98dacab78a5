/*
 * Builds and reads Tcl values for the Tk bridge, converting between the program's standard UTF-8
 * and Tcl's own UTF-8 form only when a quick byte scan shows the two could differ. Obj::text and
 * Obj::str are the two directions of that conversion, and the Word constructors build on Obj::text
 * and Obj::list to pass several items as one list word. The typed readers (as_int, as_double,
 * as_bool, elements) all throw std::runtime_error through conversion_failed when the value is
 * empty or does not parse.
 */
#include "app/ui/tk/obj.h"

#include <climits>
#include <stdexcept>

namespace ostrac::tk {
namespace {

// Prefers the message Tcl left in the interpreter. When no interpreter was given, or its result is
// empty, it builds one instead, such as: expected an integer but got "abc".
[[noreturn]] void conversion_failed(Tcl_Interp* interp, const char* what, const Obj& obj) {
  std::string message = interp ? Tcl_GetStringResult(interp) : "";
  if (message.empty()) message = std::string("expected ") + what + " but got \"" + obj.str() + "\"";
  throw std::runtime_error(message);
}

// Tcl keeps text in its own variant of UTF-8 (NUL as C0 80, characters beyond the BMP as
// surrogate pairs). Our texts are standard UTF-8, so those two cases go through Tcl's converter;
// everything else is the same bytes in both forms.
Tcl_Encoding utf8_encoding() {
  static const Tcl_Encoding encoding = Tcl_GetEncoding(nullptr, "utf-8");
  return encoding;
}

class DString {
 public:
  DString() { Tcl_DStringInit(&ds_); }
  ~DString() { Tcl_DStringFree(&ds_); }
  DString(const DString&) = delete;
  DString& operator=(const DString&) = delete;
  Tcl_DString* get() { return &ds_; }
  std::string_view view() { return {Tcl_DStringValue(&ds_), static_cast<std::size_t>(Tcl_DStringLength(&ds_))}; }

 private:
  Tcl_DString ds_;
};

// A zero byte becomes C0 80 in Tcl's form. Bytes F0 and above begin four-byte sequences, which Tcl
// holds as surrogate pairs. For example, "a\0b" (3 bytes) is converted, while "café" is copied as
// it is.
bool differs_in_tcl_form(std::string_view utf8) {
  for (const char c : utf8) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte == 0 || byte >= 0xF0) return true;
  }
  return false;
}

// C0 begins Tcl's two-byte NUL and ED begins a surrogate half. Standard characters U+D000 to
// U+D7FF also begin with ED; they only cost a conversion that gives back the same bytes.
bool differs_from_standard_form(std::string_view tcl_utf) {
  for (const char c : tcl_utf) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte == 0xC0 || byte == 0xED) return true;
  }
  return false;
}

}  // namespace

Obj Obj::text(std::string_view s) {
  // Tcl takes lengths as int, so anything longer would be cut off by the casts below.
  if (s.size() > static_cast<std::size_t>(INT_MAX)) throw std::length_error("text too long for Tcl");
  if (!differs_in_tcl_form(s)) return Obj(Tcl_NewStringObj(s.data(), static_cast<int>(s.size())));
  DString converted;
  Tcl_ExternalToUtfDString(utf8_encoding(), s.data(), static_cast<int>(s.size()), converted.get());
  const std::string_view tcl_form = converted.view();
  return Obj(Tcl_NewStringObj(tcl_form.data(), static_cast<int>(tcl_form.size())));
}

Obj Obj::integer(std::int64_t v) { return Obj(Tcl_NewWideIntObj(static_cast<Tcl_WideInt>(v))); }

Obj Obj::real(double v) { return Obj(Tcl_NewDoubleObj(v)); }

Obj Obj::list(std::span<const Obj> items) {
  if (items.size() > static_cast<std::size_t>(INT_MAX)) throw std::length_error("list too long for Tcl");
  // Made in one piece: appending one element at a time grows the list again and again.
  constexpr std::size_t SHORT = 16;
  // Up to 16 items use the stack array and need no allocation; a list of 20 items uses long_objv
  // instead.
  Tcl_Obj* short_objv[SHORT];
  std::vector<Tcl_Obj*> long_objv;
  Tcl_Obj** objv = short_objv;
  if (items.size() > SHORT) {
    long_objv.resize(items.size());
    objv = long_objv.data();
  }
  for (std::size_t i = 0; i < items.size(); ++i) objv[i] = items[i].get();
  return Obj(Tcl_NewListObj(static_cast<int>(items.size()), objv));
}

std::string Obj::str() const {
  // A null Obj reads as empty text rather than failing.
  if (!obj_) return {};
  int length = 0;
  const char* bytes = Tcl_GetStringFromObj(obj_, &length);
  const std::string_view tcl_form(bytes, static_cast<std::size_t>(length));
  if (!differs_from_standard_form(tcl_form)) return std::string(tcl_form);
  DString converted;
  Tcl_UtfToExternalDString(utf8_encoding(), bytes, length, converted.get());
  return std::string(converted.view());
}

std::int64_t Obj::as_int(Tcl_Interp* interp) const {
  Tcl_WideInt v = 0;
  if (!obj_ || Tcl_GetWideIntFromObj(interp, obj_, &v) != TCL_OK) conversion_failed(interp, "an integer", *this);
  return static_cast<std::int64_t>(v);
}

double Obj::as_double(Tcl_Interp* interp) const {
  double v = 0;
  if (!obj_ || Tcl_GetDoubleFromObj(interp, obj_, &v) != TCL_OK) conversion_failed(interp, "a number", *this);
  return v;
}

bool Obj::as_bool(Tcl_Interp* interp) const {
  int v = 0;
  if (!obj_ || Tcl_GetBooleanFromObj(interp, obj_, &v) != TCL_OK) conversion_failed(interp, "a boolean", *this);
  return v != 0;
}

std::vector<Obj> Obj::elements(Tcl_Interp* interp) const {
  // A null Obj is an empty list, whereas malformed list text throws.
  if (!obj_) return {};
  int count = 0;
  Tcl_Obj** items = nullptr;
  if (Tcl_ListObjGetElements(interp, obj_, &count, &items) != TCL_OK) conversion_failed(interp, "a list", *this);
  std::vector<Obj> result;
  result.reserve(static_cast<std::size_t>(count));
  for (int i = 0; i < count; ++i) result.emplace_back(items[i]);
  return result;
}

std::vector<std::string> Obj::strings(Tcl_Interp* interp) const {
  std::vector<std::string> result;
  for (const Obj& item : elements(interp)) result.push_back(item.str());
  return result;
}

// Each string goes through Obj::text and the results form one list, so Tcl receives them as a
// single argument.
Word::Word(const std::vector<std::string>& items) {
  std::vector<Obj> objs;
  objs.reserve(items.size());
  for (const std::string& item : items) objs.push_back(Obj::text(item));
  obj_ = Obj::list(objs);
}

Word Word::list(std::initializer_list<Word> items) {
  std::vector<Obj> objs;
  objs.reserve(items.size());
  for (const Word& item : items) objs.push_back(item.obj());
  return Word(Obj::list(objs));
}

}  // namespace ostrac::tk
