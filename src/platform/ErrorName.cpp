// The names of errors.
#include "platform/ErrorName.h"

#include <any>
#include <functional>
#include <future>
#include <ios>
#include <memory>
#include <new>
#include <optional>
#include <regex>
#include <stdexcept>
#include <system_error>
#include <typeinfo>
#include <variant>

namespace Platform {

namespace {

// The pointer form of the cast yields null on a mismatch instead of throwing, and it also matches
// classes derived from TError. All instances share one signature, so their addresses fit the table
// below.
template <typename TError>
bool Is(const std::exception& E) {
  return dynamic_cast<const TError*>(&E) != nullptr;
}

// Most derived first: the first class that E is gives its name.
const char* StandardName(const std::exception& E) {
  struct TEntry {
    bool (*Test)(const std::exception&);
    const char* Name;
  };
  // A class must stand above its bases, since the first match wins: failure precedes system_error,
  // which precedes runtime_error. With runtime_error at the top, a std::overflow_error would come
  // out as "runtime_error".
  static constexpr TEntry Names[] = {
      {Is<std::ios_base::failure>, "failure"},
      {Is<std::future_error>, "future_error"},
      {Is<std::regex_error>, "regex_error"},
      {Is<std::system_error>, "system_error"},
      {Is<std::overflow_error>, "overflow_error"},
      {Is<std::underflow_error>, "underflow_error"},
      {Is<std::range_error>, "range_error"},
      {Is<std::runtime_error>, "runtime_error"},
      {Is<std::out_of_range>, "out_of_range"},
      {Is<std::invalid_argument>, "invalid_argument"},
      {Is<std::length_error>, "length_error"},
      {Is<std::domain_error>, "domain_error"},
      {Is<std::logic_error>, "logic_error"},
      {Is<std::bad_array_new_length>, "bad_array_new_length"},
      {Is<std::bad_alloc>, "bad_alloc"},
      {Is<std::bad_any_cast>, "bad_any_cast"},
      {Is<std::bad_cast>, "bad_cast"},
      {Is<std::bad_typeid>, "bad_typeid"},
      {Is<std::bad_function_call>, "bad_function_call"},
      {Is<std::bad_weak_ptr>, "bad_weak_ptr"},
      {Is<std::bad_optional_access>, "bad_optional_access"},
      {Is<std::bad_variant_access>, "bad_variant_access"},
      {Is<std::bad_exception>, "bad_exception"},
  };
  for (const auto& Entry : Names)
    if (Entry.Test(E)) return Entry.Name;
  // Reached by a plain std::exception, or a class whose bases match no entry.
  return "exception";
}

}  // namespace

std::string ExceptionClassName(const std::exception& E) {
  // TNamedError and std::exception are unrelated bases, so this cast goes by the object's run-time
  // type. It comes first because an ESocketException is also a runtime_error and would otherwise
  // get that name.
  if (const auto* Named = dynamic_cast<const TNamedError*>(&E)) return Named->ClassName();
  return StandardName(E);
}

}  // namespace Platform
