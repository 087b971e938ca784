// The names errors show in the error box ("Исключение Pop3Exception."):
// each error class of ours gives its own; the standard library's classes
// are known by their standard names. No compiler's run-time demangler is
// needed, so the names are the same with every compiler.
#pragma once

#include <exception>
#include <string>

namespace Platform {

// Beside std::exception in every error class of ours: the class's name,
// without namespaces.
class TNamedError {
 public:
  virtual const char* ClassName() const noexcept = 0;

 protected:
  TNamedError() = default;
  TNamedError(const TNamedError&) = default;
  TNamedError& operator=(const TNamedError&) = default;
  ~TNamedError() = default;
};

// The name of an error's class without namespaces ("Pop3Exception",
// "out_of_range"); a class that names itself nowhere shows the nearest
// standard class it derives from.
std::string ExceptionClassName(const std::exception& E);

}  // namespace Platform
