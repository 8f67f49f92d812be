#!/usr/bin/env bash
# Builds the suite and runs agentdesk against the local stand-ins of the vendor's services:
# the tunnel service (tunnelsvc) and the web API server (webapisvc), all on loopback, with drive C:
# in a temporary folder. agentdesk is started from a sign-in link, as a web page starts it, signs
# the agent "demo" in on the web and to the tunnel and makes its main window. A second agentdesk
# hands a start link to the first, as a web page would; the launcher (linkopener) hands it a
# "remote" link, and its main window connects by ID to the waiting customer's program
# (customersim). Then the customer's program opens a chat with the agent, sends a message with a
# picture that the agent asks for, offers a file (which waits for the agent's decision), agrees to
# a charge that the agent makes from the chat window's charge window (the web API deducts it), asks for
# remote control (which the agent agrees to with Enter in the question, so that agentdesk's viewer frame shows
# the customer's Xvnc desktop, relayed by the customer's program; skipped without Xvnc), thanks the agent in a
# font of its own, shakes the agent's chat window and ends the service; the agent saves the
# after-service window, whose record reaches the web API.
# Meanwhile a colleague, Bob, signs in with an agentdesk of his own; the agent dispatches a visit
# task to him from the agent list through the dispatch window's task page, and Bob's list of
# orders to deal with shows it (skipped without a display for the browser host).
# With prosody installed, a web visitor (webvisitor) makes its chat room, the IM service (prosody and
# imagentsvc) queues it for the agent, agentdesk's session list takes it and joins its room, and the
# visitor greets the agent there.
# The program's common windows, and the chat window with the session's lines, are drawn into PNG files in the
# demo folder.
# Arguments go to the first agentdesk (default: -ExitWhenIdle=10, so that the demo ends by itself).
set -euo pipefail
# Checks of a piped log use grep without -q: grep -q stops at the first match and leaves the
# writer a broken pipe, which pipefail counts as a failed check.
given_display=${DISPLAY:-}
top=$(cd "$(dirname "$0")/.." && pwd)
cd "$top"
bash scripts/install-deps.sh
generator=()
command -v ninja >/dev/null && generator=(-G Ninja)
cmake -S . -B build "${generator[@]}" -DCMAKE_BUILD_TYPE=RelWithDebInfo >build.configure.log 2>&1 \
  || { cat build.configure.log; exit 1; }
echo "demo: building the suite (output in $top/build.log)"
cmake --build build -j "$(nproc)" >build.log 2>&1 || { tail -50 build.log; echo "demo: FAILED: the build" >&2; exit 1; }
bin=$top/build/bin

demo=$(mktemp -d /tmp/agentdesk-demo-XXXXXX)
export AGENTDESK_DRIVE_ROOT="$demo" AGENTDESK_RUNTIME_DIR="$demo/.runtime" AGENTDESK_STATE_DIR="$demo/.state"
mkdir -p "$AGENTDESK_RUNTIME_DIR" "$AGENTDESK_STATE_DIR"
prog="$demo/agentdesk"            # C:\agentdesk\, the program folder
mkdir -p "$prog"
# The programs, libraries, skin and language files; the benchmarks stay in the build.
for entry in "$bin"/*; do
  case "$(basename "$entry")" in bench_*) continue ;; esac
  cp -a "$entry" "$prog"/
done
echo "demo: drive C: is $demo, program folder C:\\agentdesk\\"

pids=()
cleanup() {
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done
  wait 2>/dev/null || true
  echo "demo: logs and pictures are in $demo"
}
trap cleanup EXIT
# Ends the demo with the name of the step that did not happen.
fail() {
  echo "demo: FAILED: $*" >&2
  exit 1
}

# Tunnel service: its first output line names the data and control ports.
"$prog/tunnelsvc" --port 0 --control-port 0 >"$demo/tunnelsvc.log" 2>&1 &
pids+=($!)
timeout 10 bash -c "until [ -s '$demo/tunnelsvc.log' ]; do sleep 0.05; done" \
  || fail "tunnelsvc did not start within 10 s (see $demo/tunnelsvc.log)"
tunnel_port=$(head -1 "$demo/tunnelsvc.log" | sed -n -E 's/.*listening on 127\.0\.0\.1:([0-9]+).*/\1/p')
[ -n "$tunnel_port" ] || { echo "demo: tunnelsvc did not start:"; cat "$demo/tunnelsvc.log"; exit 1; }
export NATLINK_SERVICE="127.0.0.1:$tunnel_port"
echo "demo: $(head -1 "$demo/tunnelsvc.log")"

# Web API server: the agent "demo" (password "demo-secret") of the vendor "zanthe", agent id 1
# (the tunnel account f00000001); any other password is refused. Other requests get the default.
# The company tree holds one group with one company and its contact. The server also plays the
# customer company's CRM server on /crm/api (its companies and contacts, for an agent in CRM mode).
cat >"$demo/webapi-scenario.json" <<'JSON'
{"default":"APIResult;00;",
 "tasks":{"agents":{"demo":{"id":"1","name":"Demo Agent"},"bob":{"id":"2","name":"Bob"}}},
 "crm":{"prefix":"/crm/api","companies":{"501":{"company":{"companyname":"星河科技"},"contactor":[{"cid":"1","crealname":"王先生","cmobile":"13800000000","cremark":""}]}}},
 "routes":[
 {"path":"/vmt2016/ztapi/login_v3_7_2.php","query":{"UserName":"demo","PassWord":"demo-secret"},
  "reply":"APIResult;00;zanthe;demo;1;RGVtbyBDb21wYW55;MQ==;RGVtbyBBZ2VudA==;;;0;0;0;;;1;1;1;"},
 {"path":"/vmt2016/ztapi/login_v3_7_2.php","query":{"UserName":"bob","PassWord":"bob-secret"},
  "reply":"APIResult;00;zanthe;bob;2;RGVtbyBDb21wYW55;MQ==;Qm9i;;;0;0;0;;;1;1;1;"},
 {"path":"/vmt2016/ztapi/login_v3_7_2.php","reply":"APIResult;01;wrong password;"},
 {"path":"/vmt2016/ztapi/GetSupportList_v4_0.php","reply":"APIResult;00;MQ==::MDA3:MQ==:RGVtbyBBZ2VudA==:::ZGVtbw==::MA==:MQ==:MQ==::;Mg==::MDA5:MQ==:Qm9i:::Ym9i::MA==:MQ==:MQ==::;Mw==::MDA4:MA==:wO65pA==::MTM5MDAwMDAwMDA=:bGk=::MA==:MQ==:MQ==::;"},
 {"path":"/vmt2016/ztapi/getrand_qzx.php","reply":"APIResult;00;demo-page-token;127.0.0.1;80;"},
 {"path":"/vmt2016/ztapi/getSupportSetting_v5_1.php","reply":"APIResult;00;0;1;0;1;1;1;1;1;1;1;1;0;;0;1;1;1;1;1;1;1;"},
 {"path":"/vmt2016/ztapi/GetTechServiceInfo_v3_3.php","reply":"APIResult;00;s0,RnJlZSBoZWxw,0;s1,UmVtb3RlIGhlbHA=,3;"},
 {"path":"/vmt2016/ztapi/CreateSession_v3_6_1.php","reply":"APIResult;00;S100;2026-12-27 10:00:00;"},
 {"path":"/vmt2016/ztapi/SearchContacter_v2.php","reply":"APIResult;00;Mr Wang;13800000000;DESKTOP-1;C100;;;010-1234;wang@example.com;"},
 {"path":"/vmt2016/ztapi/showTimeInfo_v3_7.php","reply":"APIResult;00;QzEwMA==;MjAyNi0wMS0wMQ==;MjA5OS0xMi0zMQ==;MTAwLjAw;WGluZ2hlIFRlY2g=;"},
 {"path":"/vmt2016/ztapi/GetClientInfo_v4_0.php","reply":"APIResult;00;1;1;1;1;3;"},
 {"path":"/vmt2016/ztapi/GetSupporterPower.php","reply":"APIResult;00;{\"1\":{\"power\":[\"02060105\"]}};"},
 {"path":"/vmt2016/ztapi/GetProblemTypeInfo_v3_5.php","reply":"APIResult;00;types;1:UHJpbnRlcnM=:0;2:TmV0d29yaw==:0;3:V2ktRmk=:2;"},
 {"path":"/vmt2016/ztapi/apiGetTicketRecent.php","reply":"APIResult;00;{\"contacter\":[{\"ticketId\":\"5021\",\"ticketStatus\":\"5b6F5Zue5bqU\",\"subject\":\"5omT5Y2w5py65peg5rOV6L+e5o6l\",\"updateDT\":\"2026-12-26 16:20:00\"}],\"company\":[{\"ticketId\":\"4988\",\"ticketStatus\":\"5bey6Kej5Yaz\",\"subject\":\"6YKu566x5peg5rOV5pS25Lu2\",\"updateDT\":\"2026-12-20 11:05:00\"}]};"},
 {"path":"/vmt2016/ztapi/TicketCreate.php","reply":"APIResult;00;5102;"},
 {"path":"/vmt2016/ztapi/apiTicketReplyOnStart.php","reply":"APIResult;00;"},
 {"path":"/vmt2016/ztapi/GetSupportNotice.php","reply":"APIResult;00;TjE=:TWFpbnRlbmFuY2UgdG9uaWdodA==:VGhlIHNlcnZpY2UgcGF1c2VzIGZyb20gMjI6MDAgdG8gMjM6MDAu:MjAyNi0xMi0yNyAwODowMA==::MA==;"},
 {"path":"/vmt2016/ztapi/GetAllGroups.php","reply":"APIResult;00;11:sbG+qb/Nu6c=:1;12:yc+6o7/Nu6c=:1;90:eA==:99;91:eA==:999;"},
 {"path":"/vmt2016/ztapi/GetUsersByGroup_v3_7_1.php","query":{"GroupID":"11"},"reply":"APIResult;00;MTE=:MTIzNDU2Nzg5::zfXPyMn6:MTM4MDAwMDAwMDA=:MjAyNi0xMi0yMCAwOTozMDowMA==:ZGVtbw==::RlJPTlQtUEM=:0Me607/GvLw=:MA==:::TURBNk1URTZNakk2TXpNNk5EUTZOVFU9;MTE=:MTAwMDAwMDAy::wO7Frsq/:MTM4MDAwMDAwMDA=:MjAyNi0xMi0yMCAwOTozMDowMA==:ZGVtbw==:::0Me607/GvLw=:MQ==:::TURBNk1URTZNakk2TXpNNk5EUTZOVFU9;"},
 {"path":"/vmt2016/ztapi/GetUsersByGroup_v3_7_1.php","query":{"GroupID":"12"},"reply":"APIResult;00;MTI=:MTAwMDAwMDAz::1dTPyMn6:MTM4MDAwMDAwMDA=:MjAyNi0xMi0yMCAwOTozMDowMA==:ZGVtbw==::TEFCLTE=:tqu3vbXn19M=:MA==:::TURBNk1URTZNakk2TXpNNk5EUTZOVFU9;"},
 {"path":"/vmt2016/ztapi/GetAllUserGroup.php","reply":"APIResult;00;{\"10\":\"u6qxscf4\"};"},
 {"path":"/vmt2016/ztapi/GetCompanyInfoByGroupId.php","query":{"groupId":"10"},"reply":"APIResult;00;10;end;{\"501\":{\"companyName\":\"0Me607/GvLw=\",\"DueTime\":\"2027-06-30\"}};"},
 {"path":"/vmt2016/ztapi/GetClientByCompanyId_v4_3.php","reply":"APIResult;00;{\"501\":{\"custInfo\":[{\"cId\":\"7\",\"realName\":\"zfXPyMn6\",\"phoneNumber\":\"13800000000\",\"uniqueidInfo\":[[\"123456789\",\"x7DMqA==\"]]}]}};"},
 {"path":"/vmt2016/ztapi/GetUsersByGroup_v3_7_1.php","query":{"GroupID":"90"},"reply":"APIResult;00;OTA=:MTAwMDAwMDA0::x67PyMn6:MTM4MDAwMDAwMDA=:MjAyNi0xMi0yMCAwOTozMDowMA==:ZGVtbw==::SE9NRS1QQw==::MA==:::TURBNk1URTZNakk2TXpNNk5EUTZOVFU9;"}
]}
JSON
# The page token's reply names the server of the pages it is for (the support chat's smart query),
# which is this web API server: its port is chosen before it starts and written into the reply.
web_port=$(python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
sed -i "s/demo-page-token;127.0.0.1;80;/demo-page-token;127.0.0.1;$web_port;/" "$demo/webapi-scenario.json"
"$prog/webapisvc" --port "$web_port" --port-file "$demo/webapisvc.port" --scenario "$demo/webapi-scenario.json" \
  --record "$demo/webapi-requests.jsonl" >"$demo/webapisvc.log" 2>&1 &
pids+=($!)
timeout 10 bash -c "until [ -s '$demo/webapisvc.port' ]; do sleep 0.05; done" \
  || fail "webapisvc did not start within 10 s (see $demo/webapisvc.log)"
web_port=$(cat "$demo/webapisvc.port")
echo "demo: webapisvc on 127.0.0.1:$web_port"
# The agent records every remote view (into UserData, beside the chat records).
printf '[main]\r\nCurrAddr=127.0.0.1\r\nCurrPort=%s\r\nWebHost=127.0.0.1:%s\r\nauto_record=1\r\n' "$web_port" "$web_port" >"$prog/config.ini"

# The IM service for web visitors: prosody (rooms at conference.demo.local) with the agent's,
# a web visitor's and the IM service's accounts, and the IM agents REST stand-in (imagentsvc),
# which hands out the agent's one-time IM password and keeps the queue. Skipped without prosody.
im_domain=demo.local
im_port=""
if command -v prosody >/dev/null && command -v prosodyctl >/dev/null; then
  im_dir="$demo/prosody"
  mkdir -p "$im_dir/data" "$im_dir/certs"
  im_port=$(python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
  openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -days 2 -subj "/CN=$im_domain" \
    -addext "subjectAltName=DNS:$im_domain,DNS:conference.$im_domain,IP:127.0.0.1" \
    -keyout "$im_dir/certs/server.key" -out "$im_dir/certs/server.crt" >"$im_dir/openssl.log" 2>&1 \
    || fail "the IM server's certificate (see $im_dir/openssl.log)"
  cat >"$im_dir/prosody.cfg.lua" <<LUA
run_as_root = true
pidfile = "$im_dir/prosody.pid"
data_path = "$im_dir/data"
interfaces = { "127.0.0.1" }
c2s_ports = { $im_port }
s2s_ports = { }
component_ports = { }
http_ports = { }
https_ports = { }
modules_enabled = { "roster"; "saslauth"; "tls"; "disco"; "ping"; "posix"; }
modules_disabled = { "s2s"; }
c2s_require_encryption = false
authentication = "internal_hashed"
storage = "internal"
log = { info = "$im_dir/prosody.log"; error = "$im_dir/prosody.err"; }
ssl = { key = "$im_dir/certs/server.key"; certificate = "$im_dir/certs/server.crt"; }
VirtualHost "$im_domain"
Component "conference.$im_domain" "muc"
  restrict_room_creation = false
  muc_room_locking = false
LUA
  # The agent's password is the one-time password imagentsvc hands out ("otp").
  while read -r im_user im_password; do
    prosodyctl --config "$im_dir/prosody.cfg.lua" register "$im_user" "$im_domain" "$im_password" \
      >>"$im_dir/prosodyctl.log" 2>&1 || fail "the IM account $im_user (see $im_dir/prosodyctl.log)"
  done <<ACCOUNTS
kf_demo otp
u2_visitor visitor-secret
u2_guest guest-secret
imservice service-secret
ACCOUNTS
  prosody --config "$im_dir/prosody.cfg.lua" -F >"$im_dir/prosody.out" 2>&1 &
  pids+=($!)
  timeout 10 bash -c "until (exec 3<>/dev/tcp/127.0.0.1/$im_port) 2>/dev/null; do sleep 0.1; done" \
    || fail "prosody did not start within 10 s (see $im_dir/prosody.err)"
  # The visitor waits in the queue of the agent, who takes visitors automatically.
  cat >"$demo/imagents-state.json" <<'JSON'
{"chatLimit":"10","chatMode":"0","chatList":[],
 "queueList":[{"jid":"u2_visitor@demo.local","roomJid":"u2_visitor@conference.demo.local","chatId":"chat-1",
   "nickName":"Web visitor","enqueueTime":"2026-12-27 10:00:00","unread":"1"}]}
JSON
  "$prog/imagentsvc" --key demo-secret --port 0 --port-file "$demo/imagentsvc.port" --state "$demo/imagents-state.json" \
    >"$demo/imagentsvc.log" 2>&1 &
  pids+=($!)
  imagents_pid=$!
  timeout 10 bash -c "until [ -s '$demo/imagentsvc.port' ]; do sleep 0.05; done" \
    || fail "imagentsvc did not start within 10 s (see $demo/imagentsvc.log)"
  printf '[IM]\r\nRestBase=http://127.0.0.1:%s\r\nDomain=%s\r\nServerHost=127.0.0.1\r\nPort=%s\r\nCaFile=%s\r\nServiceJids=imservice@%s\r\n' \
    "$(cat "$demo/imagentsvc.port")" "$im_domain" "$im_port" "$im_dir/certs/server.crt" "$im_domain" >>"$prog/config.ini"
  echo "demo: the IM service: prosody on 127.0.0.1:$im_port ($im_domain), imagentsvc on 127.0.0.1:$(cat "$demo/imagentsvc.port")"
else
  echo "demo: prosody is not installed (package prosody): the web visitor is skipped"
fi

# The number of blocks of a session recording (its header, then length, data padded to 4 bytes,
# time); 0 for no file.
fbs_blocks() {
  python3 - "$@" <<'PY'
import struct, sys
try:
    data = open(sys.argv[1], "rb").read()
except (IndexError, OSError):
    data = b""
count, at = 0, 12
while data.startswith(b"FBS 001.000\n") and at + 4 <= len(data):
    length = struct.unpack(">I", data[at:at + 4])[0]
    at += 4 + (length + 3) // 4 * 4 + 4
    if at > len(data):
        break
    count += 1
print(count)
PY
}
export -f fbs_blocks

# Whether a picture of the running program shows a colour: "PICTURE pixels R,G,B N" ends with 0
# when at least N of its pixels are within 3 of that colour.
cat >"$demo/png_check.py" <<'PY'
import struct, sys, zlib
try:
    data = open(sys.argv[1], "rb").read()
except OSError:
    sys.exit(1)
at, idat, width, height, depth, colour = 8, b"", 0, 0, 0, 0
while at + 8 <= len(data):
    length, kind = struct.unpack(">I4s", data[at:at + 8])
    body = data[at + 8:at + 8 + length]
    if kind == b"IHDR":
        width, height, depth, colour = struct.unpack(">IIBB", body[:10])
    elif kind == b"IDAT":
        idat += body
    at += 12 + length
channels = {2: 3, 6: 4}.get(colour, 0)
if depth != 8 or not channels or not idat:
    sys.exit(1)
raw = zlib.decompress(idat)
stride = width * channels
previous, matches = bytearray(stride), 0
want = tuple(int(v) for v in sys.argv[3].split(","))
for y in range(height):
    kind, row = raw[y * (stride + 1)], bytearray(raw[y * (stride + 1) + 1:(y + 1) * (stride + 1)])
    # The row without its PNG filter.
    for i in range(stride):
        a = row[i - channels] if i >= channels else 0
        b = previous[i]
        c = previous[i - channels] if i >= channels else 0
        if kind == 1: row[i] = (row[i] + a) & 255
        elif kind == 2: row[i] = (row[i] + b) & 255
        elif kind == 3: row[i] = (row[i] + (a + b) // 2) & 255
        elif kind == 4:
            p = a + b - c
            pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
            row[i] = (row[i] + (a if pa <= pb and pa <= pc else b if pb <= pc else c)) & 255
    for x in range(width):
        px = row[x * channels:x * channels + 3]
        matches += all(abs(px[k] - want[k]) <= 3 for k in range(3))
    previous = row
sys.exit(0 if matches >= int(sys.argv[4]) else 1)
PY

# agentdesk's logs as UTF-8.
logs() { cat "$prog"/log/*.log 2>/dev/null | iconv -f UTF-16LE -t UTF-8 | tr -d '\r'; }

# With a display given (DISPLAY, for example a VNC desktop), agentdesk shows its windows there
# and takes the person's pointer and keyboard; the browser host lays its pages out there too.
if [ -n "${given_display:-}" ]; then
  export DISPLAY="$given_display" AGENTDESK_X_WINDOWS=1
  echo "demo: agentdesk's windows are shown on the display $DISPLAY"
# Else the browser host's pages are laid out on an X display of their own: Xvfb.
elif command -v Xvfb >/dev/null && [ -x "$prog/CefExternal/vistamere" ]; then
  Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$demo/xvfb.display" >"$demo/xvfb.log" 2>&1 &
  pids+=($!)
  timeout 10 bash -c "until [ -s '$demo/xvfb.display' ]; do sleep 0.05; done" \
    || fail "Xvfb did not start within 10 s (see $demo/xvfb.log)"
  export DISPLAY=":$(cat "$demo/xvfb.display")"
  echo "demo: the browser host's display is Xvfb $DISPLAY"
fi

[ $# -eq 0 ] && set -- -ExitWhenIdle=10
login_link="zidevereve://imparam=$(printf '%s' '{"action":"login","username":"demo","usertoken":"demo-secret"}' | base64 -w0)"
echo "demo: agentdesk starts from the sign-in link of the agent demo"
# Pictures of the running agentdesk: each SIGUSR1 draws its shown windows into pictures/live.
live="$demo/pictures/live"
mkdir -p "$live" && chmod 700 "$demo/pictures" "$live"
# Its errors (the browser host's among them) also go to agentdesk.err.
AGENTDESK_LIVE_PICTURES="$live" "$prog/agentdesk" "$@" "-URL=$login_link" 2> >(tee "$demo/agentdesk.err" >&2) &
first=$!
# A demo that fails ends it too, instead of waiting for it to go idle.
pids+=("$first")
live_request=0
# live_pictures NAME: the windows agentdesk shows now, as pictures/NAME-<window class>.png.
live_pictures() {
  live_request=$((live_request + 1))
  kill -USR1 "$first" 2>/dev/null || fail "agentdesk is not running to draw its windows ($1)"
  timeout 20 bash -c "until [ -e '$live/$live_request.done' ]; do sleep 0.1; done" \
    || fail "agentdesk did not draw its windows within 20 s ($1)"
  local file
  # Of the hidden windows only the login window while signing in and the main window after it
  # (signed in from a web page, they stay hidden).
  local keep="*-hidden-CZTMainDlg.png"
  [ "$1" = signing-in ] && keep="*-hidden-CZTLoginDlg.png"
  while read -r file; do
    case "$file" in
      "") continue ;;
      $keep) ;;
      *-hidden-*) rm -f "$live/$file"; continue ;;
    esac
    mv "$live/$file" "$demo/pictures/$1-${file#*-}"
    echo "demo:   pictures/$1-${file#*-} (drawn by the running agentdesk)"
  done <"$live/$live_request.done"
}
# control_at REQUEST PATTERN NAME: "handle x,y" of the named control's centre, in the shown
# windows of that picture request whose class matches the pattern; empty when none shows it.
control_at() {
  local controls found
  for controls in "$live/$1"-$2.controls; do
    [ -e "$controls" ] || continue
    found=$(awk -F '\t' -v name="$3" '$1 == "#window" { handle = $2 }
      $1 == name { print handle " " int(($3 + $5) / 2) "," int(($4 + $6) / 2); exit }' "$controls")
    [ -n "$found" ] && { echo "$found"; return; }
  done
}
# click_control REQUEST PATTERN NAME STEP: the agent clicks the control where agentdesk drew it.
click_control() {
  local at
  at=$(control_at "$1" "$2" "$3")
  [ -n "$at" ] || fail "$4: the window shows no $3"
  "$prog/windowkey" --handle "${at%% *}" --click "${at#* }" | sed "s/^windowkey: /demo:   the agent ($3) /" \
    || fail "$4 (windowkey)"
}
# The login window shows its progress for at least 5 s; then the main window replaces it.
timeout 30 bash -c "until cat '$prog'/log/*_ui.log 2>/dev/null | iconv -f UTF-16LE -t UTF-8 | grep -q 'new main dlg begin'; do sleep 0.1; done" \
  || fail "the sign-in: the login did not start within 30 s"
live_pictures signing-in
timeout 30 bash -c "until cat '$prog'/log/*_ui.log 2>/dev/null | iconv -f UTF-16LE -t UTF-8 | grep -q 'new main dlg end'; do sleep 0.2; done" \
  || fail "the sign-in: no main window within 30 s"
logs | grep "web login ok" >/dev/null || fail "the sign-in: no web login"
timeout 20 bash -c "until cat '$prog'/log/*_tunnel.log 2>/dev/null | iconv -f UTF-16LE -t UTF-8 | grep -q 'tunnel logged in'; do sleep 0.2; done" \
  || fail "the sign-in: no tunnel login within 20 s"
echo "demo: the agent demo signed in (web API and tunnel as f00000001); agentdesk made its main window"
# The contacts page: the agent's customer groups and their customers from the web API.
timeout 20 bash -c "until cat '$prog'/log/*_ui.log 2>/dev/null | iconv -f UTF-16LE -t UTF-8 | grep -q 'customer group 上海客户: 1 customers'; do sleep 0.2; done" \
  || fail "the contacts page: the customer groups did not arrive within 20 s"
logs | grep "customer group " | sed 's/^[^ ]*  /demo:   agentdesk: /' || true
echo "demo: the contacts page shows the agent's groups 北京客户, 上海客户 and 默认分组 with their customers"
live_pictures signed-in
# A contact menu in the running program: the agent opens the contacts page and his own customers,
# opens the group 北京客户, right-clicks its customer 123456789 and chooses "查看/编辑" in the menu,
# which shows the customer's information; the clicks go where the running agentdesk says it drew
# the controls.
# latest_control_at CLASS NAME [TAG]: "handle x,y" of the named control in the window's latest picture.
latest_control_at() {
  local controls found
  for controls in "$live/$live_request"-*"$1".controls; do
    [ -e "$controls" ] || continue
    found=$(awk -F '\t' -v name="$2" -v tag="${3:-}" '$1 == "#window" { handle = $2 }
      $1 == name && (tag == "" || $2 == tag) { print handle, int(($3 + $5) / 2) "," int(($4 + $6) / 2); exit }' "$controls")
    [ -n "$found" ] && { echo "$found"; return 0; }
  done
  return 1
}
# agent_click STEP CLASS NAME [TAG] [--right-click]: a picture, then the agent's click on the control.
agent_click() {
  local step=$1 class=$2 name=$3 tag=${4:-} button=${5:---click} at
  live_pictures "$step"
  at=$(latest_control_at "$class" "$name" "$tag") || fail "$step: the $class window shows no $name"
  "$prog/windowkey" --handle "${at% *}" "$button" "${at#* }" | sed 's/^windowkey: /demo:   the agent /' \
    || fail "$step: the agent's click on $name (windowkey)"
}
agent_click contacts-page CZTMainDlg opt_contacter
agent_click my-customers CZTMainDlg opt_mycontacts
agent_click customer-groups CZTMainDlg user_group_name
agent_click group-opened CZTMainDlg user_ID "" --right-click
agent_click contact-menu CZTMenuDlg menu_entry 2
# The menu reports the choice as it closes; the window follows.
for _ in $(seq 40); do
  live_pictures customer-info >/dev/null
  ls "$live/$live_request"-*CZTModifyUserInfoDlg.controls >/dev/null 2>&1 && break
  sleep 0.25
done
at=$(latest_control_at CZTModifyUserInfoDlg btn_cancel) || fail "the contact menu's 查看/编辑 opened no customer information"
echo "demo:   pictures/customer-info-CZTModifyUserInfoDlg.png (drawn by the running agentdesk)"
"$prog/windowkey" --handle "${at% *}" --click "${at#* }" | sed 's/^windowkey: /demo:   the agent /' \
  || fail "the agent's click on the customer information's cancel button (windowkey)"
echo "demo: the agent chose 查看/编辑 in the contact menu of 123456789; the customer information window showed"
agent_click back-to-main CZTMainDlg opt_main
if [ -n "${DISPLAY:-}" ]; then
  # (windowkey waits for the host's window; the key it then posts means nothing to that window.)
  "$prog/windowkey" --class _ZT_VMT_Support_CEF_External_Window_ --key escape --wait 30 >/dev/null \
    || fail "the browser host: no vistamere window within 30 s"
  logs | grep "CEFWrapper Create" >/dev/null || fail "the browser host: the main window did not start the browser wrapper"
  echo "demo: the main window started the browser host vistamere (WebKitGTK on $DISPLAY)"
fi
# The colleague Bob signs in meanwhile, with an agentdesk of his own (the dispatch step below).
bob_pid=""
if [ -n "${DISPLAY:-}" ] && [ -x "$prog/CefExternal/vistamere" ]; then
  bob_root="$demo/bob"
  bob_prog="$bob_root/agentdesk"
  bob_live="$demo/pictures/bob-live"
  mkdir -p "$bob_root/.runtime" "$bob_root/.state" "$bob_prog" "$bob_live"
  chmod 700 "$bob_live"
  for entry in "$bin"/*; do
    case "$(basename "$entry")" in bench_*) continue ;; esac
    cp -a "$entry" "$bob_prog"/
  done
  # Bob has pinned the page of his orders as the page his main window opens on.
  printf '[main]\r\nCurrAddr=127.0.0.1\r\nCurrPort=%s\r\nWebHost=127.0.0.1:%s\r\n[Account_0]\r\ninit_ui=7\r\n' \
    "$web_port" "$web_port" >"$bob_prog/config.ini"
  bob_link="zidevereve://imparam=$(printf '%s' '{"action":"login","username":"bob","usertoken":"bob-secret"}' | base64 -w0)"
  AGENTDESK_DRIVE_ROOT="$bob_root" AGENTDESK_RUNTIME_DIR="$bob_root/.runtime" AGENTDESK_STATE_DIR="$bob_root/.state" \
    AGENTDESK_LIVE_PICTURES="$bob_live" "$bob_prog/agentdesk" "-URL=$bob_link" >"$bob_root/agentdesk.out" 2>&1 &
  bob_pid=$!
  pids+=("$bob_pid")
  bob_logs() { cat "$bob_prog"/log/*.log 2>/dev/null | iconv -f UTF-16LE -t UTF-8 | tr -d '\r'; }
  export bob_prog
  export -f bob_logs
fi
# click_shown NAME: the agent clicks the named control where the running agentdesk's last
# pictures show it (through its window's handle, as the mouse does); 1 when none shows it.
click_shown() {
  local controls at window
  for controls in "$live/$live_request"-*.controls; do
    [ -e "$controls" ] || continue
    at=$(awk -F '\t' -v name="$1" '$1 == name { print int(($3 + $5) / 2) "," int(($4 + $6) / 2); exit }' "$controls")
    [ -n "$at" ] || continue
    window=$(awk -F '\t' '$1 == "#window" { print $2; exit }' "$controls")
    "$prog/windowkey" --handle "$window" --click "$at" | sed 's/^windowkey: /demo:   the agent /'
    return
  done
  return 1
}
# The agent position map: a colleague who works from his phone (李工 of the agent list, a peer
# program on the tunnel as f00000003) reports where he is; the agent opens the agent list and
# its position button, and the map window shows him on its page, drawn by the browser host. It
# runs while the customer's session keeps agentdesk from going idle.
position_map() {
  cat >"$demo/colleague.script" <<SCRIPT
peer-send f00000001 header:support_online|state:1|mobile:1|location:116.397128,39.916527|address:北京市东城区
wait-file $demo/map-seen
SCRIPT
  "$prog/customersim" --account f00000003 --script "$demo/colleague.script" >"$demo/colleague.out" 2>&1 &
  local colleague_pid=$! map_shown=0 drawn=0 attempt
  pids+=("$colleague_pid")
  live_pictures agent-list >/dev/null
  click_shown opt_support || fail "the main window shows no agent list option"
  for attempt in $(seq 1 20); do
    live_pictures agent-list >"$demo/agent-list-pictures.out"
    if ! click_shown support_btn_pos >/dev/null; then
      sleep 0.5  # the agent list's page is not shown yet
      continue
    fi
    if timeout 3 bash -c "until cat '$prog'/log/*.log 2>/dev/null | iconv -f UTF-16LE -t UTF-8 | grep 'the map shows the positions of 李工' >/dev/null; do sleep 0.2; done"; then
      map_shown=1
      break
    fi
    # Before the colleague's report the list has no position: its message box is closed again.
    "$prog/windowkey" --class CZTMessageBoxDlg --key enter --wait 2 >/dev/null 2>&1 || true
  done
  [ "$map_shown" -eq 1 ] || fail "the position map: the agent list had no position of the colleague (see $demo/colleague.out)"
  sed 's/^/  /' "$demo/agent-list-pictures.out"
  logs | grep "the map shows the positions of" | tail -1 | sed 's/^[^ ]*  /demo:   agentdesk: /' || true
  for attempt in $(seq 1 20); do
    rm -f "$demo"/pictures/map-*.png
    live_pictures map >"$demo/map-pictures.out"
    if python3 "$demo/png_check.py" "$demo/pictures/map-CZTMapDlg.png" pixels 238,243,247 50000; then
      drawn=1
      break
    fi
    sleep 0.5
  done
  sed 's/^/  /' "$demo/map-pictures.out"
  [ "$drawn" -eq 1 ] || fail "the position map: its window shows no page drawn by vistamere"
  echo "demo: pictures/map-CZTMapDlg.png is the agent position map with 李工's position, its page drawn by vistamere"
  "$prog/windowkey" --class CZTMapDlg --key escape >/dev/null 2>&1 || true
  : >"$demo/map-seen"
  local colleague=0
  wait "$colleague_pid" || colleague=$?
  [ "$colleague" -eq 0 ] || fail "the colleague's program (customersim ended with $colleague, see $demo/colleague.out)"
}
# A web visitor of the vendor's site, beside the customer's session: it makes its chat room, the
# IM service tells the agent it queued, the agent's session list takes it (automatic acceptance)
# and joins its room, and the visitor greets the agent there.
visitor_pid=""
if [ -n "$im_port" ]; then
  timeout 30 bash -c "until cat '$prog'/log/*.log 2>/dev/null | iconv -f UTF-16LE -t UTF-8 | grep -q 'IM connected!!!'; do sleep 0.2; done" \
    || fail "the agent's IM client did not log in to prosody within 30 s"
  echo "demo: the agent's IM client logged in to prosody as kf_demo"
  cat >"$demo/visitor.script" <<SCRIPT
enter-room
enqueue
wait-agent
say 你好，我想咨询一下打印机的问题
call 13800000000 王女士
SCRIPT
  "$prog/webvisitor" --port "$im_port" --domain "$im_domain" --visitor u2_visitor --password visitor-secret \
    --service imservice --service-password service-secret --agent kf_demo --script "$demo/visitor.script" \
    >"$demo/visitor.out" 2>&1 &
  visitor_pid=$!
fi
link_json='{"username":"demo","action":"connect","uniqueid":"123456789"}'
link="zidevereve://imparam=$(printf '%s' "$link_json" | base64 -w0)"
echo "demo: a second agentdesk hands over the start link $link"
second=0
"$prog/agentdesk" "-URL=$link" || second=$?
echo "demo: the second agentdesk ended with $second"

# The customer 123456789 waits for the agent; the launcher, as a web page starts it, hands
# agentdesk a "remote" link for him, and the main window connects by ID.
cat >"$demo/connect.script" <<SCRIPT
answer-chat accept
accept
wait chat?
say hello, the agent connected to me by my ID
disconnect
SCRIPT
"$prog/customersim" --account 123456789 --script "$demo/connect.script" >"$demo/connect.out" 2>&1 &
connect_customer=$!
timeout 20 bash -c "until grep -q ready '$demo/connect.out'; do sleep 0.1; done" \
  || fail "the customer waiting for the connect by ID did not log in"
link_json='{"username":"demo","action":"remote","uniqueid":"123456789","connecttoken":"demo-token","sessionid":"demo-session"}'
link="zidevereve://imparam=$(printf '%s' "$link_json" | base64 -w0)"
echo "demo: the launcher (linkopener) hands over the start link $link"
# The command line as Windows hands it over, quotes and all.
launcher=0
AGENTDESK_COMMAND_LINE="C:\\agentdesk\\linkopener -URL=\"$link\"" "$prog/linkopener" "-URL=$link" || launcher=$?
[ "$launcher" -eq 0 ] || fail "the launcher ended with $launcher: agentdesk did not take its start link"
echo "demo: the launcher ended with 0: agentdesk took its start link"
connected=0
timeout 30 bash -c "while kill -0 $connect_customer 2>/dev/null; do sleep 0.2; done" || kill "$connect_customer" 2>/dev/null || true
wait "$connect_customer" || connected=$?
[ "$connected" -eq 0 ] || { cat "$demo/connect.out"; fail "the connect by ID to 123456789 (customersim ended with $connected)"; }
timeout 20 bash -c "until tr -d '\\000' <'$prog/config.ini' | grep -a 'uniqueid_0=123456789' >/dev/null; do sleep 0.2; done" \
  || fail "the connect by ID: 123456789 is not the newest recent ID in config.ini"
echo "demo: the main window connected by ID to 123456789 (now its newest recent ID); the customer chatted and left"
# The chat window closed with the session: the after-service window asks what was done. This
# customer only said hello: the agent closes it without saving.
# after_service_count made|gone: after-service windows opened (closed) so far.
after_service_count() {
  local line="new user info dialog on chat dialog final message"
  [ "$1" = gone ] && line="delete save user info dialog then try delete unit"
  cat "$2"/log/*.log 2>/dev/null | iconv -f UTF-16LE -t UTF-8 | grep -c "$line" || true
}
export -f after_service_count
timeout 30 bash -c "until cat '$prog'/log/*.log 2>/dev/null | iconv -f UTF-16LE -t UTF-8 | grep -E 'new user info dialog on chat dialog final message|no after-service window' >/dev/null; do sleep 0.1; done" \
  || fail "the connected customer's session neither opened nor skipped its after-service window within 30 s"
if [ "$(after_service_count made "$prog")" -ge 1 ]; then
  live_pictures connect-ended
  click_control "$live_request" "CZTSaveUserInfoDlg*" btn_cancel "the after-service window's cancel button"
  timeout 30 bash -c "until [ \"\$(after_service_count gone '$prog')\" -ge 1 ]; do sleep 0.1; done" \
    || fail "the after-service window of the connected customer did not close within 30 s"
  echo "demo: the after-service window of that session opened; the agent closed it without saving"
fi
after_services=$(after_service_count made "$prog")

# The customer's desktop for the remote view: TigerVNC's Xvnc on a loopback port.
xvnc_port=""
if command -v Xvnc >/dev/null; then
  xvnc_port=$(python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
  Xvnc -displayfd 3 -rfbport "$xvnc_port" -interface 127.0.0.1 -localhost -SecurityTypes None -geometry 800x600 \
    -depth 24 -desktop customer -UseBlacklist=0 -nolisten tcp 3>"$demo/xvnc.display" >"$demo/xvnc.log" 2>&1 &
  pids+=($!)
  timeout 10 bash -c "until [ -s '$demo/xvnc.display' ] && grep Listening '$demo/xvnc.log' >/dev/null 2>&1; do sleep 0.1; done" \
    || fail "Xvnc did not start within 10 s (see $demo/xvnc.log)"
  echo "demo: the customer's desktop is Xvnc on display :$(cat "$demo/xvnc.display"), RFB on 127.0.0.1:$xvnc_port"
  # Something on the customer's desktop for the remote view to show.
  xmessage -display ":$(cat "$demo/xvnc.display")" -geometry +60+60 -buttons "" \
    "The customer's desktop: the printer queue is stuck (job 17, 3 pages)" >"$demo/xmessage.log" 2>&1 &
  pids+=($!)
else
  echo "demo: Xvnc is not installed (package tigervnc-standalone-server): the remote view is skipped"
fi

# The customer 123456789 opens a chat with the agent f00000001.
# The customer's screenshot: a real PNG picture (a printer dialog in grey and blue), so that the
# chat window shows it.
python3 - "$demo/screenshot.png" <<'PY'
import struct, sys, zlib
w, h = 240, 150
rows = []
for y in range(h):
    row = bytearray([0])
    for x in range(w):
        if y < 24:
            row += bytes((40, 90, 170))
        elif 40 <= y < 110 and 20 <= x < 220 and (x - 20) % 50 < 40:
            row += bytes((200 - (y - 40), 60 + (x - 20) % 50 * 3, 60))
        else:
            row += bytes((236, 238, 242))
    rows.append(bytes(row))
def chunk(kind, data):
    return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF)
png = b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", w, h, 8, 2, 0, 0, 0))
png += chunk(b"IDAT", zlib.compress(b"".join(rows), 9)) + chunk(b"IEND", b"")
open(sys.argv[1], "wb").write(png)
PY
head -c 300000 /dev/urandom >"$demo/manual.pdf"
remote_steps="ask-remote"
# With a desktop, the customer's program relays the agent's remote view to it and goes on once
# the demo saw the view run.
[ -n "$xvnc_port" ] && remote_steps="ask-remote
remote-bridge $xvnc_port
wait-file $demo/remote-seen"
remote_end="wait-closed"
[ -n "$xvnc_port" ] && remote_end="wait-remote-closed
wait-closed"
cat >"$demo/customer.script" <<SCRIPT
open f00000001 7
wait connected
wait accept_chat
answer-debug
say-picture $demo/screenshot.png hello, my printer stopped, here is a screenshot
wait ask_chat_image
send-file C:\manual.pdf
expect-transfer 8
answer-pay ok
wait-file $demo/charge-asked
wait ask_pay?
expect-item pay_service? remain_service_charge 97.00
wait-file $demo/dispatched-task
wait-file $demo/dispatched
$remote_steps
font 宋体 14 bold 0x2060c0
say-rich thank you, that was all
shake
end-service
$remote_end
SCRIPT
echo "demo: the customer's program opens a chat with the agent:"
customer=0
"$prog/customersim" --account 123456789 --script "$demo/customer.script" > >(tee "$demo/customer.out") 2>&1 &
customer_pid=$!
agent_log() { cat "$prog"/log/*.log 2>/dev/null | iconv -f UTF-16LE -t UTF-8; }
# The customer's file offer waits in the transfer list of the chat window; the agent clicks its
# accept button (found where the running agentdesk says it drew it) and the file arrives.
timeout 30 bash -c "until cat '$prog'/log/*.log 2>/dev/null | iconv -f UTF-16LE -t UTF-8 | grep 'offered by the peer: manual.pdf' >/dev/null; do sleep 0.1; done" \
  || fail "the customer's file offer did not reach the agent within 30 s"
live_pictures transfer-offer
accept_at=""
for controls in "$live/$live_request"-*.controls; do
  [ -e "$controls" ] || continue
  accept_at=$(awk -F '\t' '$1 == "btn_acceptsend" { print int(($3 + $5) / 2) "," int(($4 + $6) / 2); exit }' "$controls")
  if [ -n "$accept_at" ]; then
    # The chat window may sit inside the support chat frame: it is reached by its handle.
    accept_window=$(awk -F '\t' '$1 == "#window" { print $2; exit }' "$controls")
    break
  fi
done
[ -n "$accept_at" ] && [ -n "$accept_window" ] || fail "the transfer list shows no accept button for manual.pdf"
"$prog/windowkey" --handle "$accept_window" --click "$accept_at" | sed 's/^windowkey: /demo:   the agent /' \
  || fail "the agent's click on the offer's accept button (windowkey)"
timeout 30 bash -c "until cat '$prog'/log/*.log 2>/dev/null | iconv -f UTF-16LE -t UTF-8 | grep -E 'transfer [0-9]+ starts into .*manual.pdf' >/dev/null; do sleep 0.1; done" \
  || fail "the accepted file offer did not start within 30 s"
live_pictures transfer-accepted
echo "demo: the agent accepted manual.pdf in the chat window's transfer list"
# The customer's screenshot is drawn inside its chat line: its blue title band is in the picture.
inline=""
for picture in "$demo"/pictures/transfer-accepted-*.png; do
  if python3 "$demo/png_check.py" "$picture" pixels 40,90,170 1500; then inline=$picture; break; fi
done
[ -n "$inline" ] || fail "the chat window does not show the customer's picture inside its line"
echo "demo: ${inline#"$demo"/} shows the customer's screenshot inside its chat line"
# The agent charges the customer from the chat window: its pay button opens the charge window,
# where the agent takes the paid service type and has its price deducted from the company's
# balance; the customer's program agrees, the web API deducts the fee and the customer is told
# what is left.
live_pictures before-charge
click_control "$live_request" "CZTChatDlg*" btn_pay "the chat window's pay button"
timeout 20 bash -c "until cat '$prog'/log/*.log 2>/dev/null | iconv -f UTF-16LE -t UTF-8 | grep 'the charge window of 123456789 is open' >/dev/null; do sleep 0.1; done" \
  || fail "the pay button did not open the charge window within 20 s"
live_pictures charge
[ -s "$demo/pictures/charge-CZTSelectServiceTypeDlg.png" ] || fail "no picture of the charge window"
charge_request=$live_request
click_control "$charge_request" "CZTSelectServiceTypeDlg*" combo_servicelist "the charge window's service types"
charge_at=$(control_at "$charge_request" "CZTSelectServiceTypeDlg*" combo_servicelist)
"$prog/windowkey" --handle "${charge_at%% *}" --key down >/dev/null || fail "the next service type (windowkey)"
click_control "$charge_request" "CZTSelectServiceTypeDlg*" option_deductfee "the charge window's deduction"
live_pictures charge-chosen
click_control "$charge_request" "CZTSelectServiceTypeDlg*" btn_ok "the charge window's confirmation"
: >"$demo/charge-asked"
timeout 30 bash -c "until grep -F '/vmt2016/ztapi/DeductFee_v3_6.php' '$demo/webapi-requests.jsonl' >/dev/null; do sleep 0.1; done" \
  || fail "the customer's agreement to the charge brought no deduction to the web API within 30 s"
python3 - "$demo/webapi-requests.jsonl" <<'PY' || fail "the deduction the web API received"
import json, sys, urllib.parse
for line in open(sys.argv[1], encoding="utf-8"):
    request = json.loads(line)
    if request.get("path") != "/vmt2016/ztapi/DeductFee_v3_6.php":
        continue
    query = dict(urllib.parse.parse_qsl(request.get("query", "")))
    print("demo:   webapisvc: DeductFee_v3_6.php " + ", ".join(f"{k}={query.get(k, '')}" for k in ("UserName", "SessionID", "ClientID", "Price")))
    sys.exit(0 if query.get("Price") == "3" and query.get("SessionID") == "S100" and query.get("ClientID") == "123456789" else 1)
sys.exit(1)
PY
echo "demo: pictures/charge-CZTSelectServiceTypeDlg.png is the charge window the chat window's pay button opened; the fee of 3 was deducted on the web API"
# Dispatch to a colleague: Bob (agent 2, tunnel account f00000002) signed in with an agentdesk of
# his own (its own drive C:, runtime and state folders, so that it is not a second instance of the
# first), started above. The agent clicks the dispatch button of Bob's row in the agent list; the dispatch window
# shows webapisvc's visit task page for Bob; the agent clicks the page's save bar (a click into the
# browser host's window, which clicks the page's element under it); the page saves the task to the
# server and hands it to the window; Bob refreshes his list of orders to deal with, which shows it.
# The customer's session waits meanwhile, so that the first agentdesk is not idle. Skipped without
# the browser host's display.
# The centre of the first control of that name in a controls list ("x,y"), or of the first one
# with a tag when the third argument is "tagged"; empty when none.
control_centre() {
  awk -F '\t' -v name="$1" -v tagged="${3:-}" \
    '$1 == name && (tagged == "" || $2 != "0") { print int(($3 + $5) / 2) "," int(($4 + $6) / 2); exit }' "$2"
}
window_of() { awk -F '\t' '$1 == "#window" { print $2; exit }' "$1"; }
# The controls list of the newest pictures of a window class (shown or hidden) in a folder.
controls_of() { ls "$1/$2"-*"$3".controls 2>/dev/null | head -1; }
if [ -n "$bob_pid" ]; then
  timeout 40 bash -c "until bob_logs | grep 'new main dlg end' >/dev/null && bob_logs | grep 'tunnel logged in' >/dev/null; do sleep 0.2; done" \
    || fail "the colleague Bob did not sign in within 40 s (see $bob_prog/log)"
  echo "demo: the colleague Bob signed in with an agentdesk of his own (web API and tunnel as f00000002)"
  bob_request=0
  # bob_pictures NAME: Bob's windows, as pictures/NAME-<window class>.png; his main window too.
  bob_pictures() {
    bob_request=$((bob_request + 1))
    kill -USR1 "$bob_pid" 2>/dev/null || fail "Bob's agentdesk is not running to draw its windows ($1)"
    timeout 20 bash -c "until [ -e '$bob_live/$bob_request.done' ]; do sleep 0.1; done" \
      || fail "Bob's agentdesk did not draw its windows within 20 s ($1)"
    local file
    while read -r file; do
      case "$file" in
        "") continue ;;
        *-hidden-CZTMainDlg.png) ;;
        *-hidden-*) continue ;;
      esac
      cp "$bob_live/$file" "$demo/pictures/$1-${file#*-}"
      echo "demo:   pictures/$1-${file#*-} (drawn by Bob's running agentdesk)"
    done <"$bob_live/$bob_request.done"
  }
  # The agent's agent list: its page, then Bob's row's dispatch button, once Bob is listed online.
  live_pictures dispatch-agents
  main_controls=$(controls_of "$live" "$live_request" CZTMainDlg)
  [ -n "$main_controls" ] || fail "the dispatch: no picture of the agent's main window"
  main_window=$(window_of "$main_controls")
  at=$(control_centre opt_support "$main_controls")
  [ -n "$at" ] || fail "the dispatch: the main window shows no agent list option"
  "$prog/windowkey" --handle "$main_window" --click "$at" >/dev/null || fail "the agent's click on the agent list (windowkey)"
  bill_at=""
  for _ in $(seq 1 20); do
    live_pictures dispatch-agents >/dev/null
    main_controls=$(controls_of "$live" "$live_request" CZTMainDlg)
    bill_at=$(control_centre support_bill "$main_controls" tagged)
    [ -n "$bill_at" ] && break
    sleep 0.5
  done
  [ -n "$bill_at" ] || fail "the dispatch: the agent list shows no dispatch button for Bob"
  "$prog/windowkey" --handle "$main_window" --click "$bill_at" | sed 's/^windowkey: /demo:   the agent /' \
    || fail "the agent's click on Bob's dispatch button (windowkey)"
  timeout 30 bash -c "until grep '\"path\":\"/vmt2016/ztapi/embed/sendOrderServesView.php\"' '$demo/webapi-requests.jsonl' | grep 'servicerID=2' >/dev/null; do sleep 0.2; done" \
    || fail "the dispatch window did not ask webapisvc for Bob's visit task page within 30 s"
  # Both kinds are offered for Bob: the visit task's tab, then the page once it has loaded.
  live_pictures dispatch
  dispatch_controls=$(controls_of "$live" "$live_request" CZTDispatchDlg)
  [ -n "$dispatch_controls" ] || fail "the dispatch window did not open"
  dispatch_window=$(window_of "$dispatch_controls")
  # (Offered alone, the visit task shows without a tab.)
  at=$(control_centre opt_visit "$dispatch_controls")
  if [ -n "$at" ]; then
    "$prog/windowkey" --handle "$dispatch_window" --click "$at" >/dev/null || fail "the agent's click on the visit task tab (windowkey)"
  fi
  dispatch_browser="browser $(printf '%#x' "$dispatch_window")"
  timeout 30 bash -c "until grep -a '$dispatch_browser: page loaded' '$demo/agentdesk.err' >/dev/null; do sleep 0.2; done" \
    || fail "the browser host did not load the visit task page within 30 s (see $demo/agentdesk.err)"
  shown=""
  for _ in $(seq 1 40); do
    live_pictures dispatch >/dev/null
    dispatch_controls=$(controls_of "$live" "$live_request" CZTDispatchDlg)
    if [ -n "$dispatch_controls" ] && [ -z "$(control_centre gif_load "$dispatch_controls")" ]; then shown=1; break; fi
    sleep 0.5
  done
  [ -n "$shown" ] || fail "the dispatch window did not show the visit task page within 20 s"
  # vistamere draws its pages into their pictures once a second: the next one shows the page.
  sleep 2
  live_pictures dispatch
  [ -s "$demo/pictures/dispatch-CZTDispatchDlg.png" ] || fail "no picture of the dispatch window"
  echo "demo: pictures/dispatch-CZTDispatchDlg.png is the dispatch window with the visit task page for Bob, shown by vistamere"
  # The page's save bar runs along its bottom edge; the browser host's window lies over "switch".
  browser=$(grep -a -E "$dispatch_browser: shown in window [0-9]+" "$demo/agentdesk.err" \
    | tail -1 | sed -E 's/.*shown in window ([0-9]+).*/\1/' || true)
  [ -n "$browser" ] || fail "the browser host did not name the window of the dispatch page (see $demo/agentdesk.err)"
  save_at=$(awk -F '\t' '$1 == "switch" { print int(($5 - $3) / 2) "," ($6 - $4 - 8); exit }' "$dispatch_controls")
  "$prog/windowkey" --handle "$browser" --click "$save_at" | sed 's/^windowkey: /demo:   the agent /' \
    || fail "the agent's click on the page's save bar (windowkey)"
  timeout 30 bash -c "until grep '\"path\":\"/vmt2016/ztapi/embed/saveOrderServe.php\"' '$demo/webapi-requests.jsonl' | grep 'servicerID=2' >/dev/null; do sleep 0.2; done" \
    || fail "the visit task page did not save the task within 30 s"
  timeout 30 bash -c "until cat '$prog'/log/*.log 2>/dev/null | iconv -f UTF-16LE -t UTF-8 | grep 'dispatch window closed' >/dev/null; do sleep 0.2; done" \
    || fail "the dispatch window did not close with the committed task within 30 s"
  echo "demo: the page saved the visit task for Bob on the server and handed it to the dispatch window, which closed"
  : >"$demo/dispatched-task"
  # Bob's order page and its refresh button.
  bob_pictures colleague-orders
  bob_controls=$(controls_of "$bob_live" "$bob_request" CZTMainDlg)
  [ -n "$bob_controls" ] || fail "no picture of Bob's main window"
  bob_window=$(window_of "$bob_controls")
  at=$(control_centre bill_refresh_waitdeal "$bob_controls")
  [ -n "$at" ] || fail "Bob's order page shows no refresh button"
  # (windowkey acts in Bob's runtime folder, where his windows are.)
  AGENTDESK_DRIVE_ROOT="$bob_root" AGENTDESK_RUNTIME_DIR="$bob_root/.runtime" AGENTDESK_STATE_DIR="$bob_root/.state" \
    "$prog/windowkey" --handle "$bob_window" --click "$at" | sed 's/^windowkey: /demo:   Bob /' \
    || fail "Bob's click on the refresh of his orders (windowkey)"
  listed=""
  for _ in $(seq 1 40); do
    bob_pictures colleague-orders >/dev/null
    bob_controls=$(controls_of "$bob_live" "$bob_request" CZTMainDlg)
    if [ -n "$(control_centre text_billid "$bob_controls")" ]; then listed=1; break; fi
    sleep 0.5
  done
  [ -n "$listed" ] || fail "Bob's list of orders to deal with did not show the task within 20 s"
  bob_pictures colleague-orders
  [ -s "$demo/pictures/colleague-orders-hidden-CZTMainDlg.png" ] || fail "no picture of Bob's main window"
  echo "demo: pictures/colleague-orders-hidden-CZTMainDlg.png is Bob's main window: his orders to deal with show the task the agent dispatched"
  kill "$bob_pid" 2>/dev/null || true
  wait "$bob_pid" 2>/dev/null || true
else
  echo "demo: no display for the browser host: the dispatch to a colleague is skipped"
fi
: >"$demo/dispatched-task"
: >"$demo/dispatched"
if [ -n "$xvnc_port" ]; then
  # The agent agrees to the customer's request: Enter in the question the session shows.
  timeout 30 bash -c "until cat '$prog'/log/*.log 2>/dev/null | iconv -f UTF-16LE -t UTF-8 | grep -E 'remote control asked for by (.* )?123456789' >/dev/null; do sleep 0.1; done" \
    || fail "the customer's remote request did not reach the agent within 30 s"
  "$prog/windowkey" --class CZTMessageBoxDlg --key enter --wait 10 | sed 's/^windowkey: /demo:   the agent /' \
    || fail "the agent's answer to the remote request (windowkey)"
  timeout 30 bash -c "until cat '$prog'/log/*.log 2>/dev/null | iconv -f UTF-16LE -t UTF-8 | grep 'Recv remote_show' >/dev/null; do sleep 0.1; done" \
    || fail "the remote view: no viewer frame showed the customer's desktop within 30 s"
  agent_log | tr -d '\r' | grep "open a viewer on 123456789_" | sed 's/^[^ ]*  /demo:   agentdesk: /' || true
  echo "demo: the agent agreed; agentdesk's viewer frame connected to the customer's desktop through customersim's relay"
  # The view goes on until the automatic recording holds the customer's screen: a block after
  # the one that starts the file.
  timeout 20 bash -c "until [ \"\$(fbs_blocks '$prog'/UserData/*.fbs)\" -ge 2 ]; do sleep 0.1; done" \
    || fail "the remote view: the automatic recording did not receive the customer's screen within 20 s"
  live_pictures remote-view
  [ -s "$demo/pictures/remote-view-agentdeskWindowClass.png" ] || fail "no picture of the viewer frame"
  echo "demo: pictures/remote-view-agentdeskWindowClass.png is the viewer frame with the customer's desktop"
  [ -n "${DISPLAY:-}" ] && position_map
  : >"$demo/remote-seen"
fi
wait "$customer_pid" || customer=$?
echo "demo: the customer's program ended with $customer"
[ "$customer" -eq 0 ] || fail "the customer's chat with the agent (customersim ended with $customer)"
if cmp -s "$demo/screenshot.png" "$demo/agentdesk/UserData/123456789/Image/screenshot.png"; then
  echo "demo: the agent received the customer's picture, byte for byte"
else
  fail "the agent did not receive the customer's picture"
fi
received=$(find "$prog" -name manual.pdf -newer "$demo/manual.pdf" | head -1)
[ -n "$received" ] && cmp -s "$demo/manual.pdf" "$received" \
  || fail "the accepted manual.pdf did not arrive byte for byte (${received:-no file})"
echo "demo: the agent received the customer's manual.pdf, byte for byte, in ${received#"$demo"/}"
if agent_log | grep -E "remote control asked for by (.* )?123456789" >/dev/null; then
  echo "demo: the customer's user asked for remote control; the question went to the agent"
fi
agent_log | grep "the support chat window of 123456789 is open" >/dev/null \
  || fail "the customer's session did not open the support chat window"
echo "demo: the customer's session opened agentdesk's support chat window"
agent_log | tr -d '\r' | grep "customer C100 of Xinghe Tech" | sed 's/^[^ ]*  /demo:   agentdesk: /' || true
agent_log | grep "customer C100 of Xinghe Tech: service until 2099-12-31, balance 100.00" >/dev/null \
  || fail "the support chat window did not show the customer's company and service from the web API"
echo "demo: the window shows the customer's company, service period and balance from the web API"
agent_log | grep -E "problem types of the support chat window: [1-9]" >/dev/null \
  || fail "the support chat window did not fill its problem types from the web API"
echo "demo: the support chat window's problem types and contact fields are filled from the web API"
agent_log | grep -E "notice: (.* )?123456789 结束了远程服务" >/dev/null \
  || fail "the customer's end of the service did not reach the agent"
echo "demo: the customer ended the service; the agent was told and the session ended"
# After the service: the after-service window, filled in from what the session learnt of the
# customer, is saved by the agent; the web API receives the customer's record.
timeout 30 bash -c "until [ \"\$(after_service_count made '$prog')\" -gt $after_services ]; do sleep 0.1; done" \
  || fail "no after-service window within 30 s of the end of the service"
live_pictures after-service
[ -s "$demo/pictures/after-service-CZTSaveUserInfoDlg.png" ] || fail "no picture of the after-service window"
for field in edit_contactperson edit_phone edit_computer; do
  [ -n "$(control_at "$live_request" "CZTSaveUserInfoDlg*" "$field")" ] || fail "the after-service window shows no $field"
done
click_control "$live_request" "CZTSaveUserInfoDlg*" btn_ok "the after-service window's save button"
timeout 30 bash -c "until grep -F '/vmt2016/ztapi/UpdateClientInfo_v1_3.php' '$demo/webapi-requests.jsonl' >/dev/null; do sleep 0.1; done" \
  || fail "the saved after-service window sent nothing to the web API within 30 s"
python3 - "$demo/webapi-requests.jsonl" <<'PY' || fail "the after-service record the web API received"
import base64, json, sys, urllib.parse
saves = [json.loads(line) for line in open(sys.argv[1], encoding="utf-8")]
saves = [r for r in saves if r.get("path") == "/vmt2016/ztapi/UpdateClientInfo_v1_3.php"]
if len(saves) != 1:
    print(f"demo:   webapisvc received {len(saves)} after-service records, not 1")
    sys.exit(1)
query = dict(urllib.parse.parse_qsl(saves[0].get("query", "")))
body = json.loads(saves[0].get("body", "{}"))
fields = {k: base64.b64decode(body.get(k, "")).decode("gbk") for k in ("Contactor", "Phone", "ComputerName", "TelePhone", "email")}
print("demo:   webapisvc: UpdateClientInfo_v1_3.php SessionID=" + query.get("SessionID", "") + ", " +
      ", ".join(f"{k}={v}" for k, v in fields.items()) + ", FileCount=" + body.get("FileCount", ""))
expected = {"Contactor": "Mr Wang", "Phone": "13800000000", "ComputerName": "DESKTOP-1"}
sys.exit(0 if query.get("SessionID") == "S100" and all(fields[k] == v for k, v in expected.items()) else 1)
PY
timeout 30 bash -c "until [ \"\$(after_service_count gone '$prog')\" -gt $after_services ]; do sleep 0.1; done" \
  || fail "the saved after-service window did not close within 30 s"
echo "demo: pictures/after-service-CZTSaveUserInfoDlg.png is the after-service window of the ended service; the agent saved it and the web API received the customer's record"
if [ -n "$visitor_pid" ]; then
  visitor=0
  wait "$visitor_pid" || visitor=$?
  sed 's/^webvisitor: /demo:   /' "$demo/visitor.out"
  [ "$visitor" -eq 0 ] || fail "the web visitor's chat (webvisitor ended with $visitor)"
  timeout 20 bash -c "until cat '$prog'/log/*.log 2>/dev/null | iconv -f UTF-16LE -t UTF-8 | grep -q 'MUCMessage: u2_visitor'; do sleep 0.2; done" \
    || fail "the visitor's line did not reach the agent's IM client within 20 s"
  echo "demo: the web visitor queued, the session list took it and joined its room; its greeting reached the agent"
  # The session list opened the visitor's chat as a web chat window in the chat frame.
  agent_log | grep "the web chat window of visitor u2_visitor is open" >/dev/null \
    || fail "the session list did not open the web chat window of the visitor"
  echo "demo: the session list opened the visitor's web chat window in the chat frame"
  live_pictures web-chat
  # The IM service tells the agent of a call-centre call: a notification window shows it.
  timeout 20 bash -c "until cat '$prog'/log/*.log 2>/dev/null | iconv -f UTF-16LE -t UTF-8 | grep -q 'the IM notice of a call is shown'; do sleep 0.2; done" \
    || fail "the call-centre notice of the IM service did not show within 20 s"
  live_pictures call-notice
  echo "demo: the IM service told the agent of a call-centre call; a notification window shows it"
fi
# A normal run names no missing skin picture and gets an answer to each of its requests.
for noise in "image not found: default_head" "GetSupportPower: empty answer"; do
  if cat "$prog"/log/*.log 2>/dev/null | iconv -f UTF-16LE -t UTF-8 | grep "$noise" >/dev/null; then
    fail "the log of a normal run says \"$noise\""
  fi
done
rc=0
wait "$first" || rc=$?
# A normal run of agentdesk ends with exit code 1.
echo "demo: the first agentdesk exited with $rc"
# The recording, complete once agentdesk has closed it: the header, the screen and its updates.
if [ -n "$xvnc_port" ]; then
  recording=$(ls "$prog"/UserData/*.fbs 2>/dev/null | head -1)
  blocks=$(fbs_blocks "$recording")
  [ -n "$recording" ] && [ "$blocks" -ge 2 ] \
    || fail "the remote view was not recorded automatically into UserData (${recording:-no file})"
  echo "demo: the remote view was recorded automatically: $(basename "$recording"), $blocks blocks, $(stat -c %s "$recording") bytes"
fi
# The chat record, read once agentdesk has let go of it.
echo "demo: the chat lines agentdesk stored (type 2: received):"
sqlite3 -separator ' | ' "$demo/agentdesk/UserData/chat_3.1.db" \
  "select type, client_id, text, attachment from tbl_chat order by id" \
  || fail "the chat record cannot be read"

# The recording played back by agentdesk's player: an SDK program (sdkcaller) has agentdesk start
# in SDK mode with the agent's account, and once it is signed in sends it the "play" command with
# the demo's recording, then "exit"; the player window is pictured by the running agentdesk once
# it shows the recorded screen.
if [ -n "$xvnc_port" ]; then
  "$prog/sdkcaller" --item 'SupportAccount={"name":"demo","pwd":"demo-secret"}' --signed-in --command play \
    --param "C:\\agentdesk\\UserData\\$(basename "$recording")" --wait 90 >"$demo/sdkcaller.out" 2>&1 &
  sdk_caller=$!
  pids+=("$sdk_caller")
  timeout 10 bash -c "until grep -q 'items written' '$demo/sdkcaller.out' 2>/dev/null; do sleep 0.1; done" \
    || fail "the SDK program did not write its items (see $demo/sdkcaller.out)"
  # A program of its own counts its picture requests from the start, in a folder of its own.
  live="$demo/pictures/live-sdk"
  live_request=0
  mkdir -p "$live" && chmod 700 "$live"
  AGENTDESK_LIVE_PICTURES="$live" "$prog/agentdesk" -ExitWhenIdle=60 &
  first=$!
  pids+=("$first")
  timeout 60 bash -c "until cat '$prog'/log/*.log 2>/dev/null | iconv -f UTF-16LE -t UTF-8 | grep 'play the recording C:.*fbs' >/dev/null; do sleep 0.2; done" \
    || fail "the playback: agentdesk was not asked to play the recording within 60 s (see $demo/sdkcaller.out)"
  sed 's/^sdkcaller: /demo:   sdkcaller: /' "$demo/sdkcaller.out"
  logs | grep "play the recording" | tail -1 | sed 's/^[^ ]*  /demo:   agentdesk: /' || true
  # The player draws the screen once it has read it: pictures until the player's frame shows it.
  shown=0
  for attempt in $(seq 1 30); do
    rm -f "$demo"/pictures/playback-*.png
    live_pictures playback >"$demo/playback-pictures.out"
    # The customer's desktop is black but for the white message window on it.
    if python3 "$demo/png_check.py" "$demo/pictures/playback-agentdeskWindowClass.png" pixels 255,255,255 3000; then
      shown=1
      break
    fi
    sleep 0.5
  done
  sed 's/^/  /' "$demo/playback-pictures.out"
  [ "$shown" -eq 1 ] || fail "the playback: the player's picture shows no recorded screen"
  echo "demo: pictures/playback-agentdeskWindowClass.png is agentdesk's player showing the recording $(basename "$recording")"
  "$prog/sdkcaller" --signed-in --command exit --wait 10 >>"$demo/sdkcaller.out" 2>&1 || fail "the SDK program's exit command"
  rc=0
  wait "$first" || rc=$?
  echo "demo: the SDK program ended agentdesk's playback run (exit code $rc)"
fi
# The agent's ordinary sign-in, without a start link: signed in from a web page (above), the main
# window leaves the visitors' room lines to that page. Here agentdesk starts by itself with the
# account the agent saved in the login window earlier (password remembered, automatic sign-in).
# A second web visitor queues and chats; its lines show in the agent's web chat window, and so does
# the picture it sends (stored by its page in the object store, ossvc, and fetched by the window).
# The agent takes a screenshot in the window and sends it: cloudcourier puts it into the object
# store and the visitor's page fetches it from there. Both pictures are checked byte for byte, and
# the window is drawn by the running program.
if [ -n "$im_port" ]; then
  echo "demo: the agent's ordinary sign-in with the saved account, and a second web visitor's chat:"
  mkdir -p "$demo/ossvc" "$prog/ZTOSS" "$prog/log/first-run"
  mv "$prog"/log/*.log "$prog/log/first-run/" 2>/dev/null || true
  oss_key=LTAIdemostore001 oss_secret=demo-store-secret-demo-store-01
  # The visitors' bucket: anyone may read its objects, as the visitors' pages show them.
  "$prog/ossvc" --folder "$demo/ossvc" --key-id "$oss_key" --key-secret "$oss_secret" --port 0 \
    --port-file "$demo/ossvc.port" --public-read tolvane >"$demo/ossvc.log" 2>&1 &
  pids+=($!)
  timeout 10 bash -c "until [ -s '$demo/ossvc.port' ]; do sleep 0.05; done" \
    || fail "ossvc did not start within 10 s (see $demo/ossvc.log)"
  oss_port=$(cat "$demo/ossvc.port")
  cp "$prog/cloudcourier" "$prog/ZTOSS/cloudcourier.exe"
  "$prog/settingset" reg 'Software\zanthe\vmt\cloudcourier' KeyId "$oss_key" || fail "cloudcourier's key id"
  "$prog/settingset" reg 'Software\zanthe\vmt\cloudcourier' KeySecret "$oss_secret" || fail "cloudcourier's key secret"
  ini='C:\agentdesk\config.ini'
  for setting in "Storage Endpoint http://127.0.0.1:$oss_port/" "Storage UrlBase http://tolvane.127.0.0.1:$oss_port/" \
                 "Main current_account 0" "Account_0 name demo" "Account_0 save_password 1" "Account_0 auto_login 1"; do
    # shellcheck disable=SC2086
    "$prog/settingset" ini "$ini" $setting || fail "the setting $setting"
  done
  "$prog/settingset" ini "$ini" Account_0 password demo-secret --enciphered || fail "the saved password"
  # The IM service queues the second visitor.
  kill "$imagents_pid" 2>/dev/null || true
  cat >"$demo/imagents-state2.json" <<'JSON'
{"chatLimit":"10","chatMode":"0","chatList":[],
 "queueList":[{"jid":"u2_guest@demo.local","roomJid":"u2_guest@conference.demo.local","chatId":"chat-2",
   "nickName":"Second visitor","enqueueTime":"2026-12-27 11:00:00","unread":"1"}]}
JSON
  "$prog/imagentsvc" --key demo-secret --port 0 --port-file "$demo/imagentsvc2.port" --state "$demo/imagents-state2.json" \
    >"$demo/imagentsvc2.log" 2>&1 &
  pids+=($!)
  timeout 10 bash -c "until [ -s '$demo/imagentsvc2.port' ]; do sleep 0.05; done" \
    || fail "the second imagentsvc did not start within 10 s (see $demo/imagentsvc2.log)"
  "$prog/settingset" ini "$ini" IM RestBase "http://127.0.0.1:$(cat "$demo/imagentsvc2.port")" || fail "the IM service's address"
  cat >"$demo/guest.script" <<SCRIPT
enter-room
enqueue
wait-agent
say 你好，打印机还是打印不出来
say 能发一张设置页面的截图给我吗？
send-picture C:\\screenshot.png visitor/u2_guest/printer.png
wait-picture C:\\agent-picture.jpg
SCRIPT
  live="$demo/pictures/live2"
  mkdir -p "$live" && chmod 700 "$live"
  live_request=0
  AGENTDESK_LIVE_PICTURES="$live" "$prog/agentdesk" -ExitWhenIdle=120 &
  first=$!
  pids+=("$first")
  timeout 30 bash -c "until cat '$prog'/log/*_ui.log 2>/dev/null | iconv -f UTF-16LE -t UTF-8 | grep -q 'new main dlg end'; do sleep 0.2; done" \
    || fail "the ordinary sign-in: no main window within 30 s"
  logs | grep "web login ok" >/dev/null || fail "the ordinary sign-in: no web login"
  echo "demo: agentdesk signed the agent demo in with the saved account (no start link) and made its main window"
  timeout 30 bash -c "until cat '$prog'/log/*.log 2>/dev/null | iconv -f UTF-16LE -t UTF-8 | grep -q 'IM connected!!!'; do sleep 0.2; done" \
    || fail "the ordinary sign-in: the IM client did not log in within 30 s"
  "$prog/webvisitor" --port "$im_port" --domain "$im_domain" --visitor u2_guest --password guest-secret \
    --service imservice --service-password service-secret --agent kf_demo --script "$demo/guest.script" \
    --oss "http://127.0.0.1:$oss_port" --oss-key "$oss_key" --oss-secret "$oss_secret" >"$demo/guest.out" 2>&1 &
  guest_pid=$!
  timeout 40 bash -c "until cat '$prog'/log/*.log 2>/dev/null | iconv -f UTF-16LE -t UTF-8 | grep -q 'the web chat window of visitor u2_guest is open'; do sleep 0.2; done" \
    || { cat "$demo/guest.out"; fail "the session list did not open the web chat window of the second visitor"; }
  timeout 40 bash -c "until [ \"\$(cat '$prog'/log/*.log 2>/dev/null | iconv -f UTF-16LE -t UTF-8 | grep -c 'MUCMessage: u2_guest, 0, msg:')\" -ge 2 ]; do sleep 0.2; done" \
    || { cat "$demo/guest.out"; fail "the second visitor's lines did not reach the agent within 40 s"; }
  # The visitor's picture: the window's conversation fetches it from its address.
  timeout 40 bash -c "until cmp -s '$demo/screenshot.png' '$prog/UserData/Download/printer.png'; do sleep 0.2; done" \
    || { cat "$demo/guest.out"; fail "the web chat window did not fetch the visitor's picture within 40 s"; }
  echo "demo: the visitor's picture reached the agent's web chat window, byte for byte"
  live_pictures web-chat-lines
  ls "$demo/pictures"/web-chat-lines-*CZTSupportChatWithWebDlg* >/dev/null 2>&1 || fail "no picture of the web chat window"
  echo "demo: pictures/web-chat-lines-CZTSupportChatWithWebDlg.png is the web chat window with the visitor's lines and picture"
  # The agent's screenshot: the window's screenshot button, then its send button.
  click_in_chat() {
    local controls at window
    for controls in "$live/$live_request"-*CZTSupportChatWithWebDlg.controls; do
      [ -e "$controls" ] || continue
      at=$(awk -F '\t' -v name="$1" '$1 == name { print ($3 + 10) "," int(($4 + $6) / 2); exit }' "$controls")
      window=$(awk -F '\t' '$1 == "#window" { print $2; exit }' "$controls")
    done
    [ -n "${at:-}" ] && [ -n "${window:-}" ] || fail "the web chat window shows no $1"
    "$prog/windowkey" --handle "$window" --click "$at" | sed 's/^windowkey: /demo:   the agent /' \
      || fail "the agent's click on $1 (windowkey)"
  }
  click_in_chat btn_screenshots
  timeout 20 bash -c "until cat '$prog'/log/*.log 2>/dev/null | iconv -f UTF-16LE -t UTF-8 | grep -q 'the screenshot is in the input of visitor u2_guest'; do sleep 0.2; done" \
    || fail "the screenshot did not reach the web chat window's input within 20 s"
  live_pictures web-chat-screenshot
  click_in_chat btn_send
  guest=0
  timeout 60 bash -c "while kill -0 $guest_pid 2>/dev/null; do sleep 0.2; done" || kill "$guest_pid" 2>/dev/null || true
  wait "$guest_pid" || guest=$?
  sed 's/^webvisitor: /demo:   /' "$demo/guest.out"
  [ "$guest" -eq 0 ] || fail "the second visitor's chat (webvisitor ended with $guest)"
  sent_picture=$(ls -t "$prog"/UserData/Download/*.jpg 2>/dev/null | head -1)
  [ -n "$sent_picture" ] && cmp -s "$sent_picture" "$demo/agent-picture.jpg" \
    || fail "the agent's screenshot did not reach the visitor byte for byte (${sent_picture:-no file})"
  echo "demo: the agent's screenshot went to the visitor through cloudcourier and the object store, byte for byte"
  live_pictures web-chat-files
  kill -TERM "$first" 2>/dev/null || true
  rc=0
  wait "$first" || rc=$?
  echo "demo: the agentdesk of the ordinary sign-in exited with $rc"
  # cloudcourier stays after the program that started it; the demo ends this folder's one.
  for courier in $(pgrep -f "^$prog/ZTOSS/cloudcourier.exe" || true); do kill "$courier" 2>/dev/null || true; done
fi

# Pictures of the program's common windows, drawn from the skin beside it.
echo "demo: drawing the common windows into $demo/pictures:"
mkdir -p "$demo/pictures"
# With the browser host's display, the CRM bind dialog is drawn too, with the CRM page of the web
# API server in it (the page's script makes its window.external calls there). Its windows are
# drawn into files only, not on the display.
page_shots=()
[ -n "${DISPLAY:-}" ] && page_shots=(--pages "127.0.0.1:$web_port")
(cd "$prog" && env -u AGENTDESK_X_WINDOWS ./windowshots --out "$demo/pictures" "${page_shots[@]}") | sed 's/^windowshots: /demo:   /' \
  || fail "the pictures of the common windows (windowshots)"
[ -s "$demo/pictures/sample-message_box_notice.png" ] || fail "the picture of the message box"
[ -s "$demo/pictures/sample-main.png" ] || fail "the picture of the main window"
[ -s "$demo/pictures/sample-contacts.png" ] || fail "the picture of the contacts page"
[ -s "$demo/pictures/sample-chat.png" ] || fail "the picture of the chat window"
[ -s "$demo/pictures/sample-save_userinfo.png" ] || fail "the picture of the after-service window"
echo "demo: pictures/sample-contacts.png is the main window's contacts page with the agent's customer groups"
echo "demo: pictures/sample-chat.png is the agent's support chat window with the lines of the customer's session"
echo "demo: pictures/sample-save_userinfo.png is the after-service window of an ended session, filled in"
[ -s "$demo/pictures/sample-companies.png" ] || fail "the picture of the company tree"
[ -s "$demo/pictures/sample-search_company.png" ] || fail "the picture of the company search dialog"
echo "demo: pictures/sample-companies.png is the contacts page's company tree: a company group, its companies and their contacts"
echo "demo: pictures/sample-search_company.png is the company search dialog with the vendor's companies"
[ -s "$demo/pictures/sample-charge.png" ] || fail "the picture of the charge window"
[ -s "$demo/pictures/sample-overdue_tip.png" ] || fail "the picture of the overdue tip"
echo "demo: pictures/sample-charge.png is the support chat's charge window (service type, balance, how it is paid)"
echo "demo: pictures/sample-overdue_tip.png is the tip the support chat shows when the customer's service period has ended"
if [ -n "${DISPLAY:-}" ]; then
  [ -s "$demo/pictures/sample-crm_bind.png" ] || fail "the picture of the CRM bind dialog"
  grep '"path":"/crm/bindcontact.php"' "$demo/webapi-requests.jsonl" | grep 'supportname=wangxm&authcode=' >/dev/null \
    || fail "the CRM bind dialog did not sign in to its CRM page"
  echo "demo: pictures/sample-crm_bind.png is the CRM bind dialog with the customer company's CRM page, signed in, shown by vistamere"
  [ -s "$demo/pictures/sample-save_userinfo_page.png" ] || fail "the picture of the after-service window in page mode"
  echo "demo: pictures/sample-save_userinfo_page.png is the after-service window in page mode: the vendor's after-service page, shown by vistamere"
fi

echo "demo: agentdesk's log:"
for f in "$prog"/log/first-run/*.log "$prog"/log/*.log; do
  [ -f "$f" ] || continue
  echo "--- ${f#"$demo"/}"
  case "$f" in
    # cloudcourier's own log is in the system code page.
    *ZTOSS.log) iconv -f GB18030 -t UTF-8 "$f" | tr -d '\r' || cat "$f" ;;
    *) iconv -f UTF-16LE -t UTF-8 "$f" | tr -d '\r' | sed 's/^\xef\xbb\xbf//' ;;
  esac
done
