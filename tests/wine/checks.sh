# The checks of the Wine suite, sourced by run.sh (which provides pass, fail, check, winereg, dll, bin).

clsid='{82856651-DD6C-4B34-87DF-35143F8ACD67}'
libid='{64FA2B2C-FBFD-4139-A36E-DB9276C22903}'
iid='{10FE3AD9-CF10-4367-9282-446DE8609F69}'
progid='QuillpostOE.QuillpostOEClass'
plugins='HKCU\Software\Nektra\OEAPI\Plugins'
plugin_value="Quillpost ($progid)"

# reg_value KEY NAME|"" : prints the data of a value (the default value for ""), fails when it is missing.
reg_value() {
  local out
  if [ -z "$2" ]; then out=$(winereg query "$1" /ve) || return 1; else out=$(winereg query "$1" /v "$2") || return 1; fi
  printf '%s\n' "$out" | sed -n 's/^    .*    REG_[A-Z_]*    \(.*\)$/\1/p; s/^    .*    REG_[A-Z_]*$//p' | head -n 1
}

# expect_value KEY NAME EXPECTED
expect_value() {
  local got
  got=$(reg_value "$1" "$2") || { fail "$1 [$2] exists" "missing"; return; }
  if [ "$got" = "$3" ]; then pass "$1 [${2:-(Default)}] = $3"; else fail "$1 [${2:-(Default)}] = $3" "got: $got"; fi
}

expect_missing() {
  if winereg query "$1" >/dev/null; then fail "$1 is gone" "still there"; else pass "$1 is gone"; fi
}

check_exports() {
  local dump
  dump=$(i686-w64-mingw32-objdump -p "$dll")
  check "ordinal base 18" grep -q "Ordinal Base[[:space:]]*18" <<<"$dump"
  # The name table lists export indexes; ordinal = base + index.
  local expected=("DllGetClassObject 21" "DllCanUnloadNow 20" "DllRegisterServer 19" "DllUnregisterServer 18" "DllInstall 22")
  for entry in "${expected[@]}"; do
    local name=${entry% *} ordinal=${entry#* }
    local index=$((ordinal - 18))
    if grep -Eq "^[[:space:]]*\[[[:space:]]*$index\][[:space:]]+$name\$" <<<"$dump" ||
       grep -Eq "^[[:space:]]*\[[[:space:]]*[0-9]+\][[:space:]]+\+?base\[[[:space:]]*$ordinal\][[:space:]]+[0-9a-f]+[[:space:]]+$name\$" <<<"$dump"; then
      pass "export $name at ordinal $ordinal"
    else
      fail "export $name at ordinal $ordinal" "$(grep -A8 'Ordinal/Name Pointer' <<<"$dump")"
    fi
  done
  if grep -iE "DLL Name: (libgcc|libstdc|libwinpthread)" <<<"$dump" >/dev/null; then
    fail "imports only Windows DLLs" "$(grep 'DLL Name' <<<"$dump")"
  else
    pass "imports only Windows DLLs"
  fi
}

check_registration() {
  wine_out regsvr32 /s "$dll" >/dev/null
  local rc=$?
  if [ $rc -eq 0 ]; then pass "regsvr32 /s exits 0"; else fail "regsvr32 /s exits 0" "exit code $rc"; return; fi
  local win_dll
  win_dll=$(windows_path "$dll")
  expect_value "HKCR\\CLSID\\$clsid" "" "QuillpostOEClass Object"
  local server
  server=$(reg_value "HKCR\\CLSID\\$clsid\\InprocServer32" "")
  # Windows registers the short form of a path with blanks; compare the file name then.
  if [ "$server" = "$win_dll" ] || [ "${server##*\\}" = "QuillpostOE.dll" ]; then
    pass "InprocServer32 names the DLL ($server)"
  else
    fail "InprocServer32 names the DLL" "got: $server, expected $win_dll"
  fi
  expect_value "HKCR\\CLSID\\$clsid\\InprocServer32" ThreadingModel Apartment
  expect_value "HKCR\\CLSID\\$clsid\\ProgID" "" "$progid"
  expect_value "HKCR\\CLSID\\$clsid\\Version" "" "1.0"
  expect_value "HKCR\\CLSID\\$clsid\\TypeLib" "" "$libid"
  expect_value "HKCR\\$progid" "" "QuillpostOEClass Object"
  expect_value "HKCR\\$progid\\Clsid" "" "$clsid"
  expect_value "HKCR\\TypeLib\\$libid\\1.0" "" "QuillpostOE Library"
  local tlb_path
  tlb_path=$(reg_value "HKCR\\TypeLib\\$libid\\1.0\\0\\win32" "")
  if [ "${tlb_path##*\\}" = "QuillpostOE.dll" ]; then pass "type library win32 path ($tlb_path)"; else fail "type library win32 path" "got: $tlb_path"; fi
  expect_value "HKCR\\Interface\\$iid" "" "IQuillpostOEClass"
  expect_value "$plugins" "$plugin_value" "$progid"
}

check_com_client() {
  local out rc
  out=$(cd "$bin" && wine_out com_client.exe "$(windows_path "$dll")" "$version")
  rc=$?
  printf '%s\n' "$out" | sed 's/^/    /'
  if [ $rc -eq 0 ] && ! grep -q '^FAIL' <<<"$out"; then pass "COM client sees the plug-in object"; else fail "COM client sees the plug-in object"; fi
}

check_unregistration() {
  wine_out regsvr32 /u /s "$dll" >/dev/null
  local rc=$?
  if [ $rc -eq 0 ]; then pass "regsvr32 /u /s exits 0"; else fail "regsvr32 /u /s exits 0" "exit code $rc"; fi
  expect_missing "HKCR\\CLSID\\$clsid"
  expect_missing "HKCR\\$progid"
  if reg_value "$plugins" "$plugin_value" >/dev/null; then fail "plug-in value removed" "still there"; else pass "plug-in value removed"; fi
  if winereg query "$plugins" >/dev/null; then pass "plug-in key stays"; else fail "plug-in key stays" "the key was deleted"; fi
  # The same client now reports the missing class: the checks above can fail.
  local out
  out=$(cd "$bin" && wine_out com_client.exe "$(windows_path "$dll")" "$version")
  if grep -q '^FAIL CLSIDFromProgID' <<<"$out"; then pass "client reports the missing class after unregistration"; else fail "client reports the missing class after unregistration" "$out"; fi
}

# run_host DIR EXE SCRIPT: the simulated mail client (EXE, run in DIR) on the sample store with SCRIPT;
# prints its output and returns its exit code.
run_host() {
  local store script
  store=$(windows_path "$here/../../sim/samples/store.json")
  script=$(windows_path "$3")
  (cd "$1" && wine_out "$2" --store "$store" --script "$script")
}

# The simulated mail client, built as msimn.exe, loads the plug-in through the registry and Wine's COM.
check_host() {
  local out rc
  out=$(run_host "$bin" msimn.exe "$here/startup.oeh")
  rc=$?
  printf '%s\n' "$out" | sed 's/^/    /'
  if [ $rc -eq 0 ]; then pass "msimn.exe runs the plug-in's start-up and shutdown"; else fail "msimn.exe runs the plug-in's start-up and shutdown" "exit code $rc"; fi
}

# platform/com under Windows' own COM: the test server registers, serves a client and unregisters.
check_com_platform() {
  local out
  if wine_out regsvr32 /s "$bin/qp_com_tiny_server.dll" >/dev/null; then pass "test server registers"; else fail "test server registers"; fi
  if out=$(cd "$bin" && wine_out com_wine_client.exe); then pass "platform/com client checks"; else fail "platform/com client checks" "$out"; fi
  wine_out regsvr32 /u /s "$bin/qp_com_tiny_server.dll" >/dev/null
  if winereg query 'HKCR\QuillpostTest.Tiny' >/dev/null; then fail "test server unregisters" "still registered"; else pass "test server unregisters"; fi
}

# The same host under Windows Mail's image name: the plug-in runs there too.
check_host_as_winmail() {
  local dir out rc
  dir=$(mktemp -d "$WINEPREFIX/winmail.XXXXXX")
  cp "$bin/msimn.exe" "$dir/winmail.exe"
  out=$(run_host "$dir" winmail.exe "$here/startup.oeh")
  rc=$?
  if [ $rc -eq 0 ] && grep -q 'main window "Windows Mail" created' <<<"$out"; then
    pass "winmail.exe runs the plug-in's start-up and shutdown"
  else
    fail "winmail.exe runs the plug-in's start-up and shutdown" "exit code $rc; $out"
  fi
}

# The demo end to end under both image names, with real windows, hooks and SendInput: its expectations
# check the journal and the folders. Each run is a first start for the user (the about box, "StartMode").
check_demo() {
  local demo dir exe out rc options='HKCU\Software\Zebworks\Quillpost for Outlook Express'
  demo="$here/../../addin/demo/quillpost-demo.oeh"
  dir=$(mktemp -d "$WINEPREFIX/demo.XXXXXX")
  cp "$bin/msimn.exe" "$dir/winmail.exe"
  for exe in msimn.exe winmail.exe; do
    winereg delete "$options" /f >/dev/null 2>&1
    if [ "$exe" = msimn.exe ]; then out=$(run_host "$bin" "$exe" "$demo"); else out=$(run_host "$dir" "$exe" "$demo"); fi
    rc=$?
    if [ $rc -eq 0 ] && grep -q ' 0 failures$' <<<"$out" && [ "$(reg_value "$options" StartMode)" = 0x1 ]; then
      pass "$exe runs the demo: the copy opens, closing deletes it, sending keeps it, Ctrl+S in the list"
    else
      fail "$exe runs the demo: the copy opens, closing deletes it, sending keeps it, Ctrl+S in the list" \
        "exit code $rc; $(grep -A3 -e FAILED -e cannot <<<"$out" | head -n 30)"
    fi
  done
  # The later checks start as a user who never ran the add-in.
  winereg delete "$options" /f >/dev/null 2>&1
}

# Every sample script gives the same output natively and as msimn.exe under Wine, apart from the script's
# path: a cheap and strong check that winsim behaves as Win32 does.
check_samples() {
  local samples native_bin registry script native wine_text rc
  samples=$(cd "$here/../../sim/samples" && pwd)
  native_bin=${QP_NATIVE_BIN:-$here/../../build/native/bin}
  if [ ! -x "$native_bin/oehost" ]; then
    fail "native oehost for the sample comparison" "missing: $native_bin/oehost (build the native preset first)"
    return
  fi
  registry=$(mktemp)
  for script in "$samples"/*.oeh; do
    local name win_script win_store plugin
    name=$(basename "$script")
    # A sample that names a test plug-in ("# plug-in: NAME") runs with it registered on both sides.
    plugin=$(sed -n 's/^# plug-in: *//p' "$script" | head -n 1)
    if [ -n "$plugin" ]; then
      WINSIM_REGISTRY=$registry "$native_bin/regsvr32" /s "$native_bin/$plugin.so" >/dev/null 2>&1
      wine_out regsvr32 /s "$bin/$plugin.dll" >/dev/null
    fi
    native=$(WINSIM_REGISTRY=$registry "$native_bin/oehost" --store "$samples/store.json" --script "$script" 2>&1)
    rc=$?
    win_script=$(windows_path "$script")
    win_store=$(windows_path "$samples/store.json")
    wine_text=$(cd "$bin" && wine_out msimn.exe --store "$win_store" --script "$win_script")
    local wine_rc=$?
    # Only the script's path may differ (and how each target spells it).
    native=${native//"$script"/SCRIPT}
    wine_text=${wine_text//"$win_script"/SCRIPT}
    if [ $rc -ne 0 ] || [ $wine_rc -ne 0 ]; then
      fail "sample $name runs on both targets" "exit codes: native $rc, Wine $wine_rc"
    elif [ "$native" = "$wine_text" ]; then
      pass "sample $name: the same output natively and under Wine"
    else
      fail "sample $name: the same output natively and under Wine" "$(diff <(printf '%s\n' "$native") <(printf '%s\n' "$wine_text") | head -n 40)"
    fi
    if [ -n "$plugin" ]; then
      WINSIM_REGISTRY=$registry "$native_bin/regsvr32" /u /s "$native_bin/$plugin.so" >/dev/null 2>&1
      wine_out regsvr32 /u /s "$bin/$plugin.dll" >/dev/null
    fi
  done
  rm -f "$registry"
}

# The about box with real windows: its texts, the version from the program's VERSIONINFO, the first-start
# note, the host window disabled while it is open and its state, activation and focus given back.
check_about_box() {
  local out rc
  out=$(cd "$bin" && wine_out about_box.exe)
  rc=$?
  printf '%s\n' "$out" | sed 's/^/    /'
  if [ $rc -eq 0 ] && grep -q '^dialog "Quillpost for Outlook Express"$' <<<"$out" &&
    grep -q 'Static: 2\.10\.0\.35$' <<<"$out" && grep -q '<b>Message->Quillpost\.\.\.</b>' <<<"$out" &&
    LC_ALL=C grep -q "Static: Copyright .* $(date +%Y) Zebworks" <<<"$out"; then
    pass "about box shows its version, note and year and gives the host back"
  else
    fail "about box shows its version, note and year and gives the host back" "exit code $rc"
  fi
}

# A real mouse (click_at.exe beside the host) clicks the command-bar test plug-in's toolbar button, its Message
# menu item, then its button's drop-down entry: each runs the plug-in's handler as the script's `click` does. Only that plug-in is listed,
# so its bars are where the clicks land (the main window is at the screen's top left).
check_real_clicks() {
  local out rc clicker
  winereg delete "$plugins" /f >/dev/null
  wine_out regsvr32 /s "$bin/QuillpostOEBars.dll" >/dev/null
  (cd "$bin" && wine_out click_at.exe wait 4000 55 78 wait 8000 188 32 wait 800 220 165 wait 7000 106 78 wait 800 50 101 >/dev/null) &
  clicker=$!
  out=$(run_host "$bin" msimn.exe "$here/real-clicks.oeh")
  rc=$?
  wait "$clicker"
  wine_out regsvr32 /u /s "$bin/QuillpostOEBars.dll" >/dev/null
  if [ $rc -eq 0 ]; then
    pass "real clicks on the toolbar button, the menu item and the drop-down entry run the plug-in's command"
  else
    fail "real clicks on the toolbar button, the menu item and the drop-down entry run the plug-in's command" "$out"
  fi
}

# The re-send command by a real mouse on its Message menu item, then on its toolbar button, and real Ctrl+S
# in the list: the script's expectations check each copy, its deletion when closed unsent and the sent one.
# Only Quillpost is listed, so its bars are where the clicks land; "StartMode" set keeps the about box away.
# QP_CLICK_MENU_ITEM and QP_CLICK_BUTTON ("X Y") move a click, to see the check fail when it misses.
check_resend_by_real_clicks() {
  local out rc clicker clicks options='HKCU\Software\Zebworks\Quillpost for Outlook Express'
  local compose='Quarterly report - Compose' menu_item=${QP_CLICK_MENU_ITEM:-210 156} button=${QP_CLICK_BUTTON:-57 78}
  local start_mode
  start_mode=$(reg_value "$options" StartMode)
  winereg delete "$plugins" /f >/dev/null
  wine_out regsvr32 /s "$dll" >/dev/null
  winereg add "$options" /v StartMode /t REG_DWORD /d 1 /f >/dev/null
  (cd "$bin" && wine_out click_at.exe window 'Outlook Express' wait 1500 188 32 wait 800 $menu_item \
    window "$compose" gone "$compose" wait 500 $button >/dev/null) &
  clicker=$!
  out=$(run_host "$bin" msimn.exe "$here/resend-clicks.oeh")
  rc=$?
  wait "$clicker"
  clicks=$?
  wine_out regsvr32 /u /s "$dll" >/dev/null
  # The later checks find the user as the earlier ones left them.
  if [ -n "$start_mode" ]; then
    winereg add "$options" /v StartMode /t REG_DWORD /d $((start_mode)) /f >/dev/null
  else
    winereg delete "$options" /f >/dev/null 2>&1
  fi
  if [ $rc -eq 0 ] && [ $clicks -eq 0 ] && grep -q ' 0 failures$' <<<"$out"; then
    pass "real clicks on Message/Quillpost... and its button, and Ctrl+S: the copy opens, closing deletes it, sending keeps it"
  else
    fail "real clicks on Message/Quillpost... and its button, and Ctrl+S: the copy opens, closing deletes it, sending keeps it" \
      "exit code $rc, clicker $clicks; $(grep -A3 -e FAILED -e cannot <<<"$out" | head -n 30)"
  fi
}

# pixels FILE COLOUR WxH+X+Y: how many pixels of the area have the colour.
pixels() {
  # Others to a marker first, so that any colour (black too) ends white on black.
  convert "$1" -crop "$3" +repage -fill '#123456' +opaque "$2" -fill white -opaque "$2" -fill black \
    -opaque '#123456' -format '%[fx:round(mean*w*h)]' info:
}

# expect_pixels NAME FILE COLOUR WxH+X+Y MIN MAX: the colour's pixels in the area are MIN to MAX per mille.
expect_pixels() {
  local n w h area
  n=$(pixels "$2" "$3" "$4") || { fail "$1" "cannot read $2"; return; }
  w=${4%%x*}
  h=${4#*x}
  h=${h%%+*}
  area=$((w * h))
  if [ $((n * 1000)) -ge $((area * $5)) ] && [ $((n * 1000)) -le $((area * $6)) ]; then
    pass "$1 ($n of $area pixels $3)"
  else
    fail "$1" "$n of $area pixels are $3, expected $5 to $6 per mille"
  fi
}

# The pictures of scripts/screenshots, taken now, each measured from its window's top left corner. Taking
# them registers Quillpost in a Wine prefix of their own and needs its windows: the about box of a first
# start, the main window and the copy's compose window (named by the copied message's subject).
check_screenshots() {
  local shots rc
  shots=$(mktemp -d)
  "$here/../../scripts/screenshots" "$shots" >/dev/null 2>&1
  rc=$?
  if [ $rc -ne 0 ]; then
    fail "scripts/screenshots saves its pictures" "exit code $rc"
    rm -rf "$shots"
    return
  fi
  local main=$shots/main-window.png compose=$shots/compose-window.png about=$shots/about-box.png
  # The about box's product panel (0xE5D0C1 is a Delphi colour: blue E5, green D0, red C1), and the
  # first-start note's bold line "Message->Quillpost...".
  expect_pixels "about box: product panel colour over its panel" "$about" '#C1D0E5' 224x60+35+52 800 1000
  expect_pixels "about box: both panels drawn" "$about" '#C1D0E5' 294x400+0+0 120 300
  expect_pixels "about box: the first-start note drawn" "$about" '#000000' 160x14+67+192 30 300
  # The main window: menu bar and client area drawn (not black); under the standard toolbar Quillpost's
  # own toolbar (its grey band, and its button's caption "Quillpost...": the button has no picture); the
  # Message menu open with its first entry highlighted and the "Quillpost...     Ctrl+S" item last.
  expect_pixels "main window: menu bar drawn" "$main" '#000000' 790x16+4+24 0 200
  expect_pixels "main window: client area drawn" "$main" '#000000' 790x550+4+42 0 50
  expect_pixels "main window: Quillpost's toolbar under the standard one" "$main" '#F5F5F5' 470x22+320+66 900 1000
  expect_pixels "main window: the Quillpost... button's caption" "$main" '#000000' 100x14+20+71 10 250
  expect_pixels "main window: the Message menu open" "$main" '#3096FA' 120x16+162+45 600 1000
  expect_pixels "main window: the Quillpost... menu item" "$main" '#000000' 130x12+176+150 25 300
  # The copy's compose window: its To, Subject and body fields with text on white.
  expect_pixels "compose window: body field drawn" "$compose" '#FFFFFF' 560x300+10+150 950 1000
  expect_pixels "compose window: the To field drawn" "$compose" '#FFFFFF' 600x12+8+71 800 1000
  expect_pixels "compose window: the Subject field drawn" "$compose" '#FFFFFF' 600x12+8+115 800 1000
  expect_pixels "compose window: the To field shows text" "$compose" '#000000' 500x14+8+70 3 300
  expect_pixels "compose window: the Subject field shows text" "$compose" '#000000' 500x14+8+114 3 300
  expect_pixels "compose window: the body shows text" "$compose" '#000000' 200x70+8+136 3 300
  rm -rf "$shots"
}

# The setup program (scripts/package) round trip. Installs for the current user over an older version, runs
# the client with the plug-in from the installed folder, uninstalls the way "Add or remove programs" does,
# then the same for all users. A per-user install registers with regsvr32 /n /i:user, below
# HKCU\Software\Classes only. Wine 8's COM does not read the user's classes (its HKCR is the machine's alone),
# so the client runs from the all-users install and the per-user one is checked key by key.
# Uninstalling keeps only the first-start marker (and NSIS's empty ~nsu*.tmp
# folder in %TEMP%, where its uninstaller copy ran).
uninstall_key='Software\Microsoft\Windows\CurrentVersion\Uninstall\QuillpostOE'
first_start_key='HKCU\Software\Zebworks\Quillpost for Outlook Express'

# expect_values KEY NAME VALUE [NAME VALUE]...: several values of one key, read at once.
expect_values() {
  local key=$1 out got
  shift
  out=$(winereg query "$key") || { fail "$key exists" "missing"; return; }
  while [ $# -ge 2 ]; do
    got=$(sed -n "s/^    $1    REG_[A-Z_]*    \(.*\)\$/\1/p" <<<"$out")
    if [ "$got" = "$2" ]; then pass "$key [$1] = $2"; else fail "$key [$1] = $2" "got: $got"; fi
    shift 2
  done
}

# check_quiet_uninstall ROOT TEMP: runs the entry's QuietUninstallString as "Add or remove programs" does
# and waits for its end. The uninstaller returns at once and works on in a copy of itself under %TEMP% (the
# Unix folder TEMP), which removes the entry last and, as it exits, has Windows delete that copy at the
# next restart.
check_quiet_uninstall() {
  local name="$1: QuietUninstallString uninstalls" command exe args left pending f i
  command=$(reg_value "$1\\$uninstall_key" QuietUninstallString) || { fail "$name" "no QuietUninstallString"; return; }
  exe=${command#\"}; exe=${exe%%\"*}; args=${command##*\" }
  # shellcheck disable=SC2086
  wine_out "$exe" $args >/dev/null || { fail "$name" "exit code $?"; return; }
  for ((i = 0; i < 100; i++)); do
    if ! winereg query "$1\\$uninstall_key" >/dev/null; then
      pending=$(winereg query 'HKLM\System\CurrentControlSet\Control\Session Manager' /v PendingFileRenameOperations)
      left=""
      while IFS= read -r f; do
        grep -qF "\\${f//\//\\}" <<<"$pending" || left+="$f "
      done < <(cd "$2" && find . -path '*~nsu*' -type f | sed 's|^\./||')
      if [ -z "$left" ]; then pass "$name"; return; fi
    fi
    sleep 0.2
  done
  fail "$name" "after 20 s: $(winereg query "$1\\$uninstall_key" >/dev/null && echo 'the entry is there; ')left in %TEMP%: $left"
}

# expect_class_keys CLASSES present|absent: our class, ProgID, type library and interface keys below CLASSES.
expect_class_keys() {
  local key
  for key in "CLSID\\$clsid" "$progid" "TypeLib\\$libid" "Interface\\$iid"; do
    if winereg query "$1\\$key" >/dev/null; then
      if [ "$2" = present ]; then pass "$1\\$key present"; else fail "nothing of ours in $1: $key" "it is there"; fi
    elif [ "$2" = present ]; then
      fail "$1\\$key present" "missing"
    else
      pass "nothing of ours in $1: $key"
    fi
  done
}

# expect_installed ROOT FOLDER DIR: the entry, the files and the COM and plug-in keys of an install in
# FOLDER (Unix folder DIR); the class keys are in ROOT's Software\Classes, none in the other root's.
expect_installed() {
  local root=$1 folder=$2 dir=$3 files entries server classes other
  classes="$root\\Software\\Classes"
  if [ "$root" = HKCU ]; then other='HKLM\Software\Classes'; else other='HKCU\Software\Classes'; fi
  expect_values "$root\\$uninstall_key" DisplayName "Quillpost for Outlook Express and Windows Mail" \
    DisplayVersion "$version" Publisher Zebworks InstallLocation "$folder" \
    UninstallString "\"$folder\\uninstall.exe\"" QuietUninstallString "\"$folder\\uninstall.exe\" /S" \
    NoModify 0x1 NoRepair 0x1
  entries=$(winereg query "$root\\Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall" /s | grep -c 'DisplayName .*Quillpost')
  if [ "$entries" = 1 ]; then pass "one uninstall entry in $root"; else fail "one uninstall entry in $root" "found $entries"; fi
  files=$(cd "$dir" 2>/dev/null && ls | tr '\n' ' ')
  if [ "$files" = "QuillpostOE.dll uninstall.exe " ]; then pass "installed files in $folder"; else fail "installed files in $folder" "got: $files"; fi
  if cmp -s "$dll" "$dir/QuillpostOE.dll"; then pass "installed DLL is the built one"; else fail "installed DLL is the built one"; fi
  files=$(find "$WINEPREFIX/drive_c" -iname QuillpostOE.dll | wc -l)
  if [ "$files" = 1 ]; then pass "one copy of the DLL in the prefix"; else fail "one copy of the DLL in the prefix" "found $files"; fi
  # regsvr32 registers the short form of a path with blanks.
  server=$(reg_value "$classes\\CLSID\\$clsid\\InprocServer32" "")
  if [ -n "$server" ] && [ "$(wine_out winepath -u "$server")" = "$dir/QuillpostOE.dll" ]; then
    pass "InprocServer32 names the installed DLL ($server)"
  else
    fail "InprocServer32 names the installed DLL" "got: $server"
  fi
  expect_value "$classes\\$progid\\Clsid" "" "$clsid"
  expect_value "$classes\\TypeLib\\$libid\\1.0" "" "QuillpostOE Library"
  expect_class_keys "$classes" present
  expect_class_keys "$other" absent
  expect_value "$root\\Software\\Nektra\\OEAPI\\Plugins" "$plugin_value" "$progid"
}

# expect_uninstalled ROOT FOLDER DIR
expect_uninstalled() {
  expect_missing "$1\\$uninstall_key"
  if [ -e "$3" ]; then fail "$2 removed" "still there: $(ls "$3")"; else pass "$2 removed"; fi
  local root
  for root in HKCU HKLM; do
    expect_class_keys "$root\\Software\\Classes" absent
    if reg_value "$root\\Software\\Nektra\\OEAPI\\Plugins" "$plugin_value" >/dev/null; then fail "no plug-in value in $root" "still there"; else pass "no plug-in value in $root"; fi
  done
}

# expect_setup NAME EXIT_CODE SETUP ARGS...
expect_setup() {
  local name=$1 want=$2 rc
  shift 2
  wine_out "$@" >/dev/null
  rc=$?
  if [ $rc -eq "$want" ]; then pass "$name (exit $rc)"; else fail "$name (exit $want)" "exit code $rc"; fi
}

check_installer() {
  local setup=${QP_SETUP:-} old_setup=${QP_OLD_SETUP:-} rc out
  if [ ! -f "$setup" ] || [ ! -f "$old_setup" ]; then
    fail "setup programs built" "QP_SETUP='$setup' QP_OLD_SETUP='$old_setup': scripts/wine-test builds them"
    return
  fi
  local mine everyone temp mine_dir everyone_dir
  IFS='|' read -r mine everyone temp <<<"$(wine_out cmd /c 'echo %LOCALAPPDATA%\Quillpost^|%ProgramFiles%\Quillpost^|%TEMP%')"
  mine_dir=$(wine_out winepath -u "$mine"); everyone_dir=$(wine_out winepath -u "$everyone")
  temp=$(wine_out winepath -u "$temp")
  setup=$(windows_path "$setup"); old_setup=$(windows_path "$old_setup")

  expect_setup "older setup /S" 0 "$old_setup" /S
  expect_setup "setup /S over it upgrades" 0 "$setup" /S
  expect_installed HKCU "$mine" "$mine_dir"
  expect_missing "HKLM\\$uninstall_key"

  expect_setup "setup /S /ALLUSERS refuses beside a per-user install" 3 "$setup" /S /ALLUSERS
  expect_missing "HKLM\\$uninstall_key"

  # The marker the add-in writes on its first start.
  winereg add "$first_start_key" /v StartMode /t REG_DWORD /d 1 /f >/dev/null
  check_quiet_uninstall HKCU "$temp"
  expect_uninstalled HKCU "$mine" "$mine_dir"
  expect_value "$first_start_key" StartMode 0x1

  expect_setup "setup /S /ALLUSERS" 0 "$setup" /S /ALLUSERS
  expect_installed HKLM "$everyone" "$everyone_dir"
  expect_missing "HKCU\\$uninstall_key"
  local store script loaded found
  store=$(windows_path "$here/../../sim/samples/store.json")
  script=$(windows_path "$here/startup.oeh")
  out=$(cd "$bin" && WINEDEBUG=-all,+loaddll wine_out msimn.exe --store "$store" --script "$script"); rc=$?
  # The class names the DLL by its short path ("C:\PROGRA~1\QUILLP~1\QUILLP~1.DLL"): compare Unix paths.
  found=""
  while IFS= read -r loaded; do
    [ "$(wine_out winepath -u "$loaded")" = "$everyone_dir/QuillpostOE.dll" ] && found=$loaded
  done < <(sed -n 's/.*Loaded L"\([^"]*\)".*/\1/p' <<<"$out" | sed 's/\\\\/\\/g' | grep -vi '^c:\\windows\\' | sort -u)
  if [ $rc -eq 0 ] && [ -n "$found" ]; then
    pass "msimn.exe runs the plug-in from $everyone"
  else
    fail "msimn.exe runs the plug-in from $everyone" "exit code $rc; $(grep -i 'quillpostoe.dll\|^line.*fail' <<<"$out")"
  fi

  if reg_value "$plugins" "$plugin_value" >/dev/null; then fail "no per-user plug-in value for all users" "still there"; else pass "no per-user plug-in value for all users"; fi
  check_quiet_uninstall HKLM "$temp"
  expect_uninstalled HKLM "$everyone" "$everyone_dir"
}

# The exception report: three raised objects logged in the user's local application data folder, the log
# kept within its limit, a log held by another program left alone.
check_exception_report() {
  local out rc
  out=$(cd "$bin" && wine_out exception_report.exe)
  rc=$?
  printf '%s\n' "$out" | head -20 | sed 's/^/    /'
  printf '%s\n' "$out" | tail -2 | sed 's/^/    /'
  if [ $rc -eq 0 ] && grep -q '^log C:.*\\AppData\\Local\\Quillpost\\exceptions\.log$' <<<"$out" &&
    grep -q '^  Class: vcl::EOleError$' <<<"$out" &&
    grep -q "^  Message: Caf$(printf '\303\251') is closed\$" <<<"$out" &&
    grep -q '^  Class: (anonymous namespace)::Odd$' <<<"$out" &&
    grep -q '^  Version: 2\.10\.0\.35$' <<<"$out"; then
    pass "exception report logs what guarded handlers raise, within the log's limit"
  else
    fail "exception report logs what guarded handlers raise, within the log's limit" "exit code $rc"
  fi
}

run_checks() {
  check_samples
  check_com_platform
  check_exports
  check_real_clicks
  check_resend_by_real_clicks
  check_registration
  check_com_client
  check_host
  check_host_as_winmail
  check_demo
  check_unregistration
  check_about_box
  check_screenshots
  check_installer
  check_exception_report
}
