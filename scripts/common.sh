# Shared by scripts/test and scripts/demo: set-up on a fresh Debian machine,
# the two builds, and a display and Wine server for running the x86_64 build.
# Source it; it defines functions and changes nothing by itself.

JOV_ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
JOV_BUILD=${JOV_BUILD:-$JOV_ROOT/build}
JOV_WINE64=/usr/lib/wine/wine64
# fonts-wine holds the Marlett font with which Wine draws caption buttons
# and system-menu icons; it is a recommended package of wine, which the
# installation below leaves out.
JOV_PACKAGES=(cmake ninja-build googletest
              g++-mingw-w64-i686-posix g++-mingw-w64-x86-64-posix mingw-w64-tools binutils-mingw-w64-i686 binutils-mingw-w64-x86-64
              wine wine64 fonts-wine xvfb xauth imagemagick)

jov_log() { printf '[%s] %s\n' "$(basename "$0")" "$*" >&2; }

# Installs the packages that are missing; does nothing (and says nothing) when all are there.
jov_ensure_packages() {
  local missing=() p
  for p in "${JOV_PACKAGES[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  jov_log "installing: ${missing[*]}"
  local start=$SECONDS
  local sudo=; [ "$(id -u)" -ne 0 ] && sudo=sudo
  export DEBIAN_FRONTEND=noninteractive
  $sudo apt-get update -qq >/dev/null
  $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
  jov_log "installed in $((SECONDS - start)) s"
}

# jov_build ARCH: configures (once) and builds build/ARCH.
jov_build() {
  local arch=$1 dir=$JOV_BUILD/$1
  mkdir -p "$JOV_BUILD"
  if [ ! -f "$dir/build.ninja" ]; then
    cmake -S "$JOV_ROOT" -B "$dir" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$JOV_ROOT/cmake/mingw-$arch.cmake" >"$dir.configure.log" 2>&1 \
      || { cat "$dir.configure.log" >&2; return 1; }
  fi
  local out start=$SECONDS
  if ! out=$(cmake --build "$dir" 2>&1); then
    printf '%s\n' "$out" >&2
    return 1
  fi
  printf '%s\n' "$out" | grep -q 'no work to do' || jov_log "built $arch in $((SECONDS - start)) s"
}

# Which system DLLs a binary of ours may import: everything that is neither
# a mingw run-time library nor missing.
jov_check_imports() {
  local arch=$1 dir=$JOV_BUILD/$1/bin objdump=$1-w64-mingw32-objdump bad=0 f dll
  [ "$arch" = x86_64 ] && objdump=x86_64-w64-mingw32-objdump
  local sysdir=$JOV_BUILD/x86_64/wineprefix/drive_c/windows/system32 syslist=
  # Listed once: "ls | grep -q" fails at random under pipefail (ls gets SIGPIPE).
  [ -d "$sysdir" ] && syslist=$(ls "$sysdir")
  for f in "$dir"/*.exe "$dir"/*.dll; do
    [ -e "$f" ] || continue
    while read -r dll; do
      case "${dll,,}" in
        libgcc_s*|libstdc++*|libwinpthread*|libgomp*|libssp*|libatomic*|libquadmath*)
          echo "$(basename "$f") imports the mingw run-time library $dll" >&2; bad=1; continue ;;
      esac
      # Our own libraries may import each other; anything else must be a system DLL.
      [ -e "$dir/$dll" ] && continue
      if [ "$arch" = x86_64 ] && [ -d "$sysdir" ] && ! grep -qix -- "$dll" <<<"$syslist"; then
        echo "$(basename "$f") imports $dll, which is not a system DLL" >&2; bad=1
      fi
    done < <($objdump -p "$f" | sed -n 's/^\s*DLL Name: //p')
  done
  return $bad
}

# A display for windows and the notification area, on the first free number.
jov_start_display() {
  local n=90 i
  # Another test run may take the same free number at the same moment: the
  # display is ours when the number's lock file names our Xvfb, else the
  # next number is tried.
  for (( ; ; n++)); do
    [ -e /tmp/.X11-unix/X$n ] || [ -e /tmp/.X$n-lock ] && continue
    Xvfb :$n -screen 0 1024x768x24 -nolisten tcp </dev/null >/dev/null 2>&1 &
    JOV_XVFB_PID=$!
    local owner=
    for i in $(seq 1 100); do
      kill -0 "$JOV_XVFB_PID" 2>/dev/null || break
      owner=$({ tr -dc 0-9 </tmp/.X$n-lock; } 2>/dev/null || true)
      [ "$owner" = "$JOV_XVFB_PID" ] && [ -e /tmp/.X11-unix/X$n ] && break
      sleep 0.1
    done
    [ "$owner" = "$JOV_XVFB_PID" ] && kill -0 "$JOV_XVFB_PID" 2>/dev/null && break
    kill "$JOV_XVFB_PID" 2>/dev/null || true
    wait "$JOV_XVFB_PID" 2>/dev/null || true
  done
  export DISPLAY=:$n
}

# jov_wine_env PREFIX: the settings of Wine for programs run on PREFIX.
jov_wine_env() {
  export WINEPREFIX=$1 WINEDEBUG=-all WINEDLLOVERRIDES="mscoree=;mshtml=;winemenubuilder.exe="
  export WINESERVER=/usr/lib/wine/wineserver64
  [ -x "$WINESERVER" ] || WINESERVER=$(command -v wineserver)
}

# A persistent Wine server with the prefix of build/x86_64 (or JOV_WINEPREFIX), and Wine's
# services started once, so that test processes start fast and no service
# process holds ctest's output pipe.
# "jov_start_wine fresh" first removes the prefix, so that the run starts
# from a new one (the test run; the simulated installation is made anew).
jov_start_wine() {
  jov_wine_env "${JOV_WINEPREFIX:-$JOV_BUILD/x86_64/wineprefix}"
  if [ "${1:-}" = fresh ] && [ -d "$WINEPREFIX" ]; then
    "$WINESERVER" -k </dev/null >/dev/null 2>&1 || true
    "$WINESERVER" -w </dev/null >/dev/null 2>&1 || true
    rm -rf "$WINEPREFIX"
  fi
  # The server is keyed by the prefix folder, so the folder must exist before
  # the persistent server starts; wineboot then fills a new folder.
  mkdir -p "$WINEPREFIX"
  "$WINESERVER" -p </dev/null >/dev/null 2>&1 &
  # Wine's own words go to a file beside the prefix (a file, not a pipe:
  # the services that wineboot starts keep it open), so a failed start can say why.
  local rc=0
  "$JOV_WINE64" wineboot </dev/null >"$WINEPREFIX.wineboot.log" 2>&1 || rc=$?
  if [ "$rc" -ne 0 ]; then
    jov_log "wineboot of $WINEPREFIX failed (exit $rc): $(tail -n 5 "$WINEPREFIX.wineboot.log" | tr '\n' ' ')"
  fi
  return "$rc"
}

# The test machines of a test run: as many as build/x86_64 was configured
# for (JOV_TEST_MACHINES, tests/CMakeLists.txt), each a display and a Wine
# prefix with its own persistent server, all made anew. The first machine's
# prefix is build/x86_64/wineprefix (jov_start_wine's); the others are
# build/x86_64/wineprefix-<n>. Each machine's settings go to
# build/x86_64/machines/<n>.env for scripts/wine-test-run; the shell keeps
# the first machine's (checks and programs run by hand use it). The runner
# lists the starts it made again in JOV_TEST_RERUNS, a file in the same
# folder (jov_report_reruns).
jov_start_machines() {
  local dir=$JOV_BUILD/x86_64 count i start=$SECONDS
  count=$(sed -n 's/^JOV_TEST_MACHINES:STRING=//p' "$dir/CMakeCache.txt")
  count=${count:-1}
  export JOV_MACHINES_DIR=$dir/machines
  export JOV_TEST_RERUNS=$JOV_MACHINES_DIR/reruns
  rm -rf "$JOV_MACHINES_DIR"
  mkdir -p "$JOV_MACHINES_DIR"
  JOV_MACHINE_PREFIXES=() JOV_XVFB_PIDS=()
  for ((i = 0; i < count; i++)); do
    jov_start_display
    JOV_XVFB_PIDS+=("$JOV_XVFB_PID")
    local prefix=$dir/wineprefix
    [ "$i" -gt 0 ] && prefix=$dir/wineprefix-$i
    JOV_MACHINE_PREFIXES+=("$prefix")
    printf 'WINEPREFIX=%s\nDISPLAY=%s\n' "$prefix" "$DISPLAY" >"$JOV_MACHINES_DIR/$i.env"
  done
  # The prefixes are made side by side (wineboot takes a while), each with
  # its own display: the services that wineboot starts (the desktop and its
  # notification area among them) stay on the display they were started on.
  local pids=()
  for ((i = count - 1; i >= 0; i--)); do
    # A start that fails (seen once on a loaded machine, without a word) is
    # made again from nothing, once.
    ( set -a; . "$JOV_MACHINES_DIR/$i.env"; set +a; export JOV_WINEPREFIX=$WINEPREFIX
      jov_start_wine fresh || { jov_log "test machine $i: starting it again"; jov_start_wine fresh; } ) &
    pids+=($!)
  done
  local p
  for p in "${pids[@]}"; do
    wait "$p" || { jov_log "a test machine could not be started"; return 1; }
  done
  set -a; . "$JOV_MACHINES_DIR/0.env"; set +a
  jov_wine_env "$WINEPREFIX"
  jov_log "test machines: $count (started in $((SECONDS - start)) s)"
}

# jov_ctest [ctest arguments]: the test programs of build/x86_64 on the test
# machines (jov_start_machines), as many at once as the machines have slots;
# ctest hands each program the machine it runs on (tests/CMakeLists.txt).
jov_ctest() {
  local dir=$JOV_BUILD/x86_64
  (cd "$dir" &&
   ctest --timeout "${JOV_TEST_TIMEOUT:-300}" --output-on-failure --resource-spec-file "$dir/test-machines.json" \
         -j "${JOV_TEST_JOBS:-$(( $(sed -n 's/^JOV_TEST_MACHINES:STRING=//p' CMakeCache.txt) * 2 ))}" "$@")
}

# The starts of test programs that scripts/wine-test-run made again since
# jov_start_machines, one line each (the program, its start and machine,
# the exit code): a run that passes in the end does not show them otherwise.
jov_report_reruns() {
  [ -s "${JOV_TEST_RERUNS:-}" ] || return 0
  jov_log "starts made again (they ended before the program ran, without a word): $(wc -l <"$JOV_TEST_RERUNS")"
  sed 's/^/  /' "$JOV_TEST_RERUNS" >&2
}

jov_stop_all() {
  local prefix pid
  if [ -n "${WINESERVER:-}" ]; then
    "$WINESERVER" -k </dev/null >/dev/null 2>&1 || true
    for prefix in ${JOV_MACHINE_PREFIXES[@]+"${JOV_MACHINE_PREFIXES[@]}"}; do
      WINEPREFIX=$prefix "$WINESERVER" -k </dev/null >/dev/null 2>&1 || true
    done
  fi
  for pid in ${JOV_XVFB_PID:-} ${JOV_XVFB_PIDS[@]+"${JOV_XVFB_PIDS[@]}"}; do
    kill "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
  done
}
