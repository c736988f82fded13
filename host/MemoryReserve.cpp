#include "host/MemoryReserve.h"

#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <exception>
#include <new>

#include "host/OutOfMemory.h"
#include "host/state/StateDatabase.h"

namespace host {

namespace {

void* reserve = nullptr;
std::size_t reserveBytes = 0;
int roomDepth = 0;

void handleOutOfMemory() {
  if (reserve == nullptr) throw std::bad_alloc();
  std::free(reserve);
  reserve = nullptr;
  // Unwinding frees what failed; the destructors that do it may need the room (and cannot
  // throw). So may a step that must not fail.
  if (std::uncaught_exceptions() > 0 || roomDepth > 0) return;
  throw std::bad_alloc();
}

void doUseRoom(bool enter) {
  roomDepth += enter ? 1 : -1;
  if (roomDepth == 0) MemoryReserve::doRenew();
}

/// Memory that ran out where no error may leave (a destructor) still ends in one line saying so.
[[noreturn]] void handleTerminate() {
  if (std::exception_ptr const e = std::current_exception()) {
    try {
      std::rethrow_exception(e);
    } catch (std::bad_alloc const&) {
      char text[160] = "cdpd: ";
      std::size_t const lead = std::strlen(text);
      doFormatOutOfMemory(text + lead, sizeof text - lead - 1);
      std::strcat(text, "\n");
      if (write(STDERR_FILENO, text, std::strlen(text)) < 0) {
        // nothing more to do
      }
      _exit(1);
    } catch (...) {
    }
  }
  std::abort();
}

}  // namespace

void MemoryReserve::doInstall(std::size_t bytes) {
  reserveBytes = bytes;
  doRenew();
  std::set_new_handler(handleOutOfMemory);
  std::set_terminate(handleTerminate);
  StateDatabase::roomHookIs(doUseRoom);
}

void MemoryReserve::doRenew() noexcept {
  if (reserve == nullptr && reserveBytes > 0) reserve = std::malloc(reserveBytes);
}

}  // namespace host
