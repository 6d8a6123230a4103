// Entry point of the Windows build: installs the dialog front end and runs the
// installer, which never returns.
//
// The module is linked without the C runtime's start-up code (-nostartfiles in
// CMakeLists.txt): it would bring argument vectors, TLS callbacks, runtime error
// reports and exception frame registration, none of which the module uses. The
// installer reads the command line with GetCommandLine itself and ends the
// process with ExitProcess; what remains of the start-up is done here: the
// constructors of global objects. The C library (msvcrt.dll) initializes itself
// when it is loaded.
#include <windows.h>

#include "installer/run_installer.h"
#include "platform/platform.h"
#include "support/memory.h"
#include "ui/win32/win32_ui.h"

// The linker's list of the global objects' constructor functions: a count or
// -1, the functions, a null pointer.
extern "C" void (*__CTOR_LIST__[])();

namespace {

// Runs them from the last to the first, as the C runtime does.
void RunGlobalConstructors() {
  size_t count = 0;
  while (__CTOR_LIST__[count + 1] != nullptr) count++;
  for (size_t i = count; i >= 1; i--) __CTOR_LIST__[i]();
}

}  // namespace

// Global objects register their destructors here; the registrations are
// dropped. The process always ends with ExitProcess, and those objects hold only
// heap memory, which the system takes back. (Work that must happen at the end
// belongs before ExitProcess, in CleanUpInstaller or FatalExit.)
extern "C" int atexit(void (*)()) { return 0; }

// The vtable of a class with a virtual destructor names operator delete. The
// module creates objects with NewObject and frees them with DeleteObject, never
// with new and delete; should a delete ever run, it frees a block of the module
// heap. (The C++ library's copy would bring unwind data that costs the module a
// file section.)
void operator delete(void* block) noexcept { MemFree(block); }
void operator delete(void* block, size_t) noexcept { MemFree(block); }

extern "C" [[noreturn]] void ModuleStart() {
  platform::RestrictLibrarySearch();  // before any library is loaded by name
  RunGlobalConstructors();
  InstallWin32Ui(GetModuleHandleW(nullptr));
  RunInstaller();
}
