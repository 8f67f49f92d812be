/*
 * Builds the viewer's accelerator table in memory, marks its final entry and adds the raw bytes to
 * the module as an accelerator resource.
 */
#include "session/viewer_accelerators.h"

#include <cstring>
#include <vector>

#include "platform/win32/standin/resources.h"
#include "session/OrbelonViewer.h"

namespace {

// One entry of the compiled table: flags (0x80 on the last entry), key, command, padding.
struct CompiledEntry {
  WORD flags;
  WORD key;
  WORD command;
  WORD padding;
};

constexpr WORD kLastEntry = 0x80;
// The modifier flags count only together with FVIRTKEY, which also makes the letters below
// virtual-key codes rather than characters.
constexpr WORD kAllModifiers = FVIRTKEY | FNOINVERT | FSHIFT | FCONTROL | FALT;

}  // namespace

void RegisterViewerAccelerators(HINSTANCE instance) {
  std::vector<CompiledEntry> entries = {
      {FVIRTKEY | FNOINVERT, VK_ESCAPE, OrbelonViewer::kEscapeCommand, 0},
      {kAllModifiers, 'O', 40001, 0},
      {kAllModifiers, 'I', 40002, 0},
      {kAllModifiers, 'T', 40004, 0},
      {kAllModifiers, 'F', 40005, 0},
      {kAllModifiers, 'R', 40006, 0},
      {kAllModifiers, VK_DELETE, 40007, 0},
      {kAllModifiers, 'E', 40008, 0},
  };
  // Set after the list is built, so the end mark follows whichever entry stands last.
  entries.back().flags |= kLastEntry;
  win32::AddResource(instance, RT_ACCELERATOR, MAKEINTRESOURCEW(OrbelonViewer::kAcceleratorTable), entries.data(),
                     static_cast<DWORD>(entries.size() * sizeof(CompiledEntry)));
}
