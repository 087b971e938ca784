// The names the error box shows for errors: our classes name themselves,
// the standard ones go by their standard names.
#include <gtest/gtest.h>

#include <functional>
#include <future>
#include <memory>
#include <new>
#include <optional>
#include <stdexcept>
#include <system_error>

#include "mail/Mime.h"
#include "platform/ErrorName.h"
#include "platform/WSocket.h"
#include "pop3/Pop3Prot.h"

namespace {

namespace Inner {
// Derived from ours without a name of its own: the nearest class that has
// one.
struct EDerivedPop3 : Pop3Exception {
  EDerivedPop3() : Pop3Exception("derived") {}
};
// Derived from a standard class only.
struct EUnnamed : std::length_error {
  EUnnamed() : std::length_error("unnamed") {}
};
}  // namespace Inner

template <typename TError, typename... TArgs>
std::function<std::string()> NameOf(TArgs... Args) {
  return [=] {
    try {
      throw TError(Args...);
    } catch (const std::exception& E) {
      return Platform::ExceptionClassName(E);
    }
  };
}

TEST(ErrorName, EachClassShowsItsOwnNameWithoutNamespaces) {
  const struct {
    std::function<std::string()> Name;
    const char* Want;
  } Cases[] = {
      {NameOf<Pop3Exception>("x"), "Pop3Exception"},
      {NameOf<Mime::UUDecodeException>(), "UUDecodeException"},
      {NameOf<ESocketException>("x"), "ESocketException"},
      {NameOf<Inner::EDerivedPop3>(), "Pop3Exception"},
      {NameOf<Inner::EUnnamed>(), "length_error"},
      {NameOf<std::runtime_error>("x"), "runtime_error"},
      {NameOf<std::out_of_range>("x"), "out_of_range"},
      {NameOf<std::invalid_argument>("x"), "invalid_argument"},
      {NameOf<std::logic_error>("x"), "logic_error"},
      {NameOf<std::overflow_error>("x"), "overflow_error"},
      {NameOf<std::bad_alloc>(), "bad_alloc"},
      {NameOf<std::bad_array_new_length>(), "bad_array_new_length"},
      {NameOf<std::bad_function_call>(), "bad_function_call"},
      {NameOf<std::bad_optional_access>(), "bad_optional_access"},
      {NameOf<std::bad_weak_ptr>(), "bad_weak_ptr"},
      {NameOf<std::system_error>(std::make_error_code(std::errc::io_error)), "system_error"},
      {NameOf<std::future_error>(std::future_errc::no_state), "future_error"},
      {NameOf<std::exception>(), "exception"},
  };
  for (const auto& C : Cases) EXPECT_EQ(C.Name(), C.Want);
}

}  // namespace
