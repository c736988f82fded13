#pragma once
// The message of the InputError that `run` throws, or "no error".
#include <string>

#include "host/json/InputError.h"

template <class F>
std::string inputErrorOf(F&& run) {
  try {
    run();
  } catch (host::InputError const& e) {
    return e.what();
  }
  return "no error";
}
