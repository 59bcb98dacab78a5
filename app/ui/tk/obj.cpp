#include "app/ui/tk/obj.h"

#include <climits>
#include <stdexcept>

namespace ostrac::tk {
namespace {

[[noreturn]] void conversion_failed(Tcl_Interp* interp, const char* what, const Obj& obj) {
  std::string message = interp ? Tcl_GetStringResult(interp) : "";
  if (message.empty()) message = std::string("expected ") + what + " but got \"" + obj.str() + "\"";
  throw std::runtime_error(message);
}

}  // namespace

Obj Obj::text(std::string_view s) {
  if (s.size() > static_cast<std::size_t>(INT_MAX)) throw std::length_error("text too long for Tcl");
  return Obj(Tcl_NewStringObj(s.data(), static_cast<int>(s.size())));
}

Obj Obj::integer(std::int64_t v) { return Obj(Tcl_NewWideIntObj(static_cast<Tcl_WideInt>(v))); }

Obj Obj::real(double v) { return Obj(Tcl_NewDoubleObj(v)); }

Obj Obj::list(const std::vector<Obj>& items) {
  Obj result(Tcl_NewListObj(0, nullptr));
  for (const Obj& item : items) Tcl_ListObjAppendElement(nullptr, result.get(), item.get());
  return result;
}

std::string Obj::str() const {
  if (!obj_) return {};
  int length = 0;
  const char* bytes = Tcl_GetStringFromObj(obj_, &length);
  return std::string(bytes, static_cast<std::size_t>(length));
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
