#!/usr/bin/env python3
"""The layering check on a small tree of its own: each include, extern declaration and CMake
target that points up is found, and the ones the layers allow pass. Run by scripts/test.sh before the check itself."""

import os
import subprocess
import sys
import tempfile
import unittest

SCRIPT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "check_layers.py")


class LayeringCheck(unittest.TestCase):
    def check(self, files):
        with tempfile.TemporaryDirectory() as top:
            for path, text in files.items():
                os.makedirs(os.path.join(top, os.path.dirname(path)), exist_ok=True)
                with open(os.path.join(top, path), "w") as f:
                    f.write(text)
            run = subprocess.run([sys.executable, SCRIPT, top], capture_output=True, text=True)
            return run.returncode, run.stdout

    def test_allowed_includes_pass(self):
        code, out = self.check({
            "platform/win32/include/windows.h": "",
            "platform/base/utf.h": "",
            "vendor/shared/wire.h": '#include "platform/base/utf.h"\n',
            "foundation/log.h": '#include "windows.h"\n#include <string>\n#include "missing/system.h"\n',
            "transport/udp.cpp": '#include "foundation/log.h"\n#include "vendor/shared/wire.h"\n',
            "transport/tests/kit.h": "",
            "transport/tests/udp_test.cpp": '#include "kit.h"\n#include "testing/support.h"\n',
            "testing/support/include/testing/support.h": '#include "transport/udp.cpp"\n',
            "session/hub.cpp": '#include "viewer/core/engine.h"\n',
            "viewer/core/engine.h": "",
            "ui/agentdesk_main.cpp": '#include "session/hub.cpp"\n',
            "bench/b/b.cpp": '#include "testing/support.h"\n',
        })
        self.assertEqual(code, 0, out)

    def test_each_include_that_points_up_is_reported(self):
        code, out = self.check({
            "platform/win32/src/core.cpp": '#include "foundation/log.h"\n',
            "foundation/log.h": "",
            "foundation/config.cpp": '#include "session/hub.h"\n',
            "session/hub.h": "",
            "vendor/natlink/client.cpp": '#include "testing/tunnelsvc/wire.h"\n',
            "testing/tunnelsvc/wire.h": "",
            "transport/tests/peer.h": "",
            "testing/customersim/main.cpp": '#include "transport/tests/peer.h"\n',
            "foundation/tests/t.cpp": '#include "transport/udp.h"\n',
            "transport/udp.h": "",
            "session/x.cpp": '#include "ui/agentdesk_main.cpp"\n',
            "ui/agentdesk_main.cpp": "",
        })
        self.assertEqual(code, 1)
        for fault in ["platform/win32/src/core.cpp:1: includes the higher layer foundation",
                      "foundation/config.cpp:1: includes the higher layer session",
                      "vendor/natlink/client.cpp:1: includes the higher layer testing/tunnelsvc",
                      "testing/customersim/main.cpp:1: includes a file of the test folder transport/tests",
                      "foundation/tests/t.cpp:1: includes the higher layer transport",
                      "session/x.cpp:1: includes the process entry"]:
            self.assertIn(fault, out)
        self.assertEqual(len(out.strip().splitlines()), 6, out)

    def test_extern_declarations_and_cmake_targets_that_reach_up_are_reported(self):
        code, out = self.check({
            # Reaching up: a declaration of the session's function, links of higher libraries (by a
            # library and by test programs), a source taken from a higher folder.
            "session/hub.cpp": "void ShowHub(int count) {\n}\n",
            "foundation/config.cpp": "extern void ShowHub(int count);  // shown by the hub\n",
            "session/CMakeLists.txt": "agentdesk_subsystem(NAME session LIBS foundation)\n",
            "foundation/CMakeLists.txt":
                "agentdesk_subsystem(NAME foundation\n  LIBS win32 session TEST_LIBS testing_support ui_shell)\n"
                "add_executable(agentdesk agentdesk_main.cpp)\n"
                "target_link_libraries(agentdesk PRIVATE session)\n",
            "webapi/CMakeLists.txt": "add_library(webapi STATIC a.cpp)\n",
            "ui/shell/CMakeLists.txt": "agentdesk_subsystem(NAME ui_shell LIBS session)\n",
            "transport/CMakeLists.txt":
                "add_library(transport STATIC udp.cpp ${CMAKE_SOURCE_DIR}/viewer/core/File.cpp)\n"
                "target_link_libraries(transport PRIVATE webapi)  # for the replies\n",
            "viewer/core/File.cpp": "",
            # Allowed: a name of a lower layer, one that nobody in the tree defines, lower sources
            # and the folder's own test data.
            "platform/win32/src/names.cpp": 'extern const char kName[] = "x";\n',
            "transport/udp.cpp": "extern const char kName[];\nextern char** environ;\n",
            "platform/win32/CMakeLists.txt":
                "add_library(win32 STATIC src/names.cpp)\n"
                "agentdesk_test(NAME win32_tests SOURCES t.cpp LIBS win32 testing_support foundation)\n",
            "testing/support/CMakeLists.txt": "add_library(testing_support STATIC s.cpp)\n",
            "viewer/core/CMakeLists.txt":
                "file(GLOB s ${CMAKE_SOURCE_DIR}/platform/win32/src/*.cpp)\n"
                "set(data ${CMAKE_CURRENT_SOURCE_DIR}/tests/testdata)\n",
        })
        self.assertEqual(code, 1)
        for fault in ["foundation/config.cpp:1: declares ShowHub of the higher layer session (session/hub.cpp)",
                      "foundation/CMakeLists.txt:1: links session of the higher layer session (session)",
                      "foundation/CMakeLists.txt:1: links ui_shell of the higher layer ui/shell (ui/shell)",
                      "platform/win32/CMakeLists.txt:2: links foundation of the higher layer foundation (foundation)",
                      "transport/CMakeLists.txt:1: names a file of the higher layer viewer/core (viewer/core/File.cpp)",
                      "transport/CMakeLists.txt:2: links webapi of the higher layer webapi (webapi)"]:
            self.assertIn(fault, out)
        self.assertEqual(len(out.strip().splitlines()), 6, out)


if __name__ == "__main__":
    unittest.main()
