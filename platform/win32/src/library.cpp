// Libraries over dlopen. Module handles are the dlopen handles; the layer counts the loads it
// made so that a handle it never gave out is refused rather than passed to dlsym.
#include <dlfcn.h>
#include <sys/stat.h>

#include <cstdio>
#include <cstring>
#include <map>
#include <mutex>

#include "process_internal.h"

namespace {

struct Modules {
  std::mutex lock;
  std::map<void*, int> loads;  // handle -> loads not yet freed
};

Modules& TheModules() {
  static auto* modules = new Modules;
  return *modules;
}

void* ProgramModule() {
  static void* self = dlopen(nullptr, RTLD_NOW);
  return self;
}

bool Known(void* handle) {
  if (handle != nullptr && handle == ProgramModule()) return true;
  Modules& modules = TheModules();
  std::lock_guard<std::mutex> guard(modules.lock);
  return modules.loads.count(handle) != 0;
}

}  // namespace

HMODULE LoadLibraryW(LPCWSTR fileName) {
  if (fileName == nullptr || *fileName == 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  const std::string path = win32::FindModuleFile(fileName, win32::ModuleKind::kLibrary);
  if (path.empty()) {
    SetLastError(ERROR_MOD_NOT_FOUND);
    return nullptr;
  }
  void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (handle == nullptr) {
    const char* reason = dlerror();
    std::fprintf(stderr, "LoadLibraryW: cannot load %s: %s\n", path.c_str(), reason ? reason : "unknown error");
    // A dependency that cannot be found reads as a missing module, as on Windows.
    bool missingDependency = reason && std::strstr(reason, "cannot open shared object file");
    SetLastError(missingDependency ? ERROR_MOD_NOT_FOUND : ERROR_BAD_EXE_FORMAT);
    return nullptr;
  }
  Modules& modules = TheModules();
  std::lock_guard<std::mutex> guard(modules.lock);
  ++modules.loads[handle];
  return static_cast<HMODULE>(handle);
}

HMODULE LoadLibraryExW(LPCWSTR fileName, HANDLE, DWORD) { return LoadLibraryW(fileName); }

FARPROC GetProcAddress(HMODULE module, LPCSTR procName) {
  if (!Known(module)) {
    SetLastError(ERROR_INVALID_HANDLE);
    return nullptr;
  }
  // Names whose pointer value fits 16 bits are ordinals, which shared objects do not have.
  if (reinterpret_cast<uintptr_t>(procName) <= 0xFFFF) {
    SetLastError(ERROR_PROC_NOT_FOUND);
    return nullptr;
  }
  dlerror();
  void* symbol = dlsym(module, procName);
  if (symbol == nullptr) {
    SetLastError(ERROR_PROC_NOT_FOUND);
    return nullptr;
  }
  return symbol;
}

BOOL FreeLibrary(HMODULE module) {
  if (module != nullptr && module == ProgramModule()) return TRUE;
  Modules& modules = TheModules();
  {
    std::lock_guard<std::mutex> guard(modules.lock);
    auto it = modules.loads.find(module);
    if (it == modules.loads.end()) {
      SetLastError(ERROR_INVALID_HANDLE);
      return FALSE;
    }
    if (--it->second == 0) modules.loads.erase(it);
  }
  dlclose(module);
  return TRUE;
}

HMODULE GetModuleHandleW(LPCWSTR moduleName) {
  if (moduleName == nullptr) return static_cast<HMODULE>(ProgramModule());
  const std::string path = win32::FindModuleFile(moduleName, win32::ModuleKind::kLibrary);
  void* handle = path.empty() ? nullptr : dlopen(path.c_str(), RTLD_NOW | RTLD_NOLOAD);
  if (handle == nullptr) {
    SetLastError(ERROR_MOD_NOT_FOUND);
    return nullptr;
  }
  dlclose(handle);  // RTLD_NOLOAD counted a load; the module stays loaded by its own loads
  if (!Known(handle)) {
    SetLastError(ERROR_MOD_NOT_FOUND);
    return nullptr;
  }
  return static_cast<HMODULE>(handle);
}
