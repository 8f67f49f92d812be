#!/usr/bin/env bash
# Builds the suite and runs agentdesk against the local stand-ins of the vendor's services.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
cd "$top"
bash scripts/install-deps.sh
generator=()
command -v ninja >/dev/null && generator=(-G Ninja)
cmake -S . -B build "${generator[@]}" -DCMAKE_BUILD_TYPE=RelWithDebInfo >build.configure.log 2>&1 \
  || { cat build.configure.log; exit 1; }
cmake --build build -j "$(nproc)"

demo=$(mktemp -d /tmp/agentdesk-demo-XXXXXX)
export AGENTDESK_DRIVE_ROOT="$demo" AGENTDESK_RUNTIME_DIR="$demo/.runtime" AGENTDESK_STATE_DIR="$demo/.state"
mkdir -p "$AGENTDESK_RUNTIME_DIR" "$AGENTDESK_STATE_DIR"
echo "demo: drive C: is $demo"
# Without arguments of its own the demo closes agentdesk after 10 s without a hand-over.
[ $# -eq 0 ] && set -- -ExitWhenIdle=10
status=0
build/bin/agentdesk "$@" || status=$?
# A normal run of agentdesk ends with exit code 1.
echo "demo: agentdesk exited with $status"
