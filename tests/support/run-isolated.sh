#!/usr/bin/env bash
# Runs one test program in a private HOME, XDG directories and TMPDIR, on a
# private session bus without service activation, and without the desktop's
# session variables.
#   --keyring      an unlocked Secret Service (gnome-keyring) on that bus
#   --prompting-keyring  no Secret Service yet, but the desktop's password
#                  prompter can be activated on that bus: the test starts
#                  gnome-keyring itself (CPromptingKeyring) and answers its prompts
#   --own-display  a private X server (input injection, key grabs); its screen
#                  is PN_TEST_SCREEN (default 1920x1080x24); like a desktop's,
#                  it never resets when its last client leaves
set -u
keyring=0 prompting=0 display=0
while [ $# -gt 0 ]; do
  case "$1" in
    --keyring) keyring=1 ;;
    --prompting-keyring) prompting=1 ;;
    --own-display) display=1 ;;
    --) shift; break ;;
    *) break ;;
  esac
  shift
done
here=$(cd "$(dirname "$0")" && pwd)
flags=()
[ $keyring = 1 ] && flags+=(--keyring)
[ $prompting = 1 ] && flags+=(--prompting-keyring)
[ $display = 1 ] && flags+=(--own-display)

# The desktop's session as a terminal of it passes it on: which desktop runs
# (Qt and GTK take their theme, palette and keys from it), its theme, style,
# scale and input-method settings, its sound server, proxies and extra
# configuration folders, and its session manager. None of it reaches a test
# unless the test sets it itself (PN_TEST_OWN_ENV names those, from the ENV of
# pendulo_add_test); a program the test starts gets only what the test gives.
clear_desktop_environment() {
  local name own=" ${PN_TEST_OWN_ENV:-} "
  for name in $(compgen -e); do
    case "$name" in
      XDG_CURRENT_DESKTOP | DESKTOP_SESSION | GDMSESSION | XDG_SESSION_* | XDG_SEAT | XDG_SEAT_PATH | XDG_VTNR | \
        XDG_MENU_PREFIX | XDG_CONFIG_DIRS | XDG_DATA_DIRS | SESSION_MANAGER | WAYLAND_DISPLAY | WAYLAND_SOCKET | \
        KDE_* | GNOME_* | MATE_* | GTK_* | GTK2_* | GDK_* | QT_* | XMODIFIERS | CLUTTER_IM_MODULE | \
        PULSE_* | *_proxy | *_PROXY) ;;
      *) continue ;;
    esac
    [[ $own == *" $name "* ]] || unset "$name"
  done
}

# 1. Private directories (removed afterwards unless PN_KEEP_TEST_DIRS is set).
if [ -z "${PN_TEST_PRIVATE_ROOT:-}" ]; then
  clear_desktop_environment
  root=$(mktemp -d "${TMPDIR:-/tmp}/pendulo-test.XXXXXX")
  mkdir -p "$root"/{home,config,data,cache,runtime,tmp}
  chmod 700 "$root/runtime"
  export PN_TEST_PRIVATE_ROOT=$root
  export HOME=$root/home XDG_CONFIG_HOME=$root/config XDG_DATA_HOME=$root/data \
         XDG_CACHE_HOME=$root/cache XDG_RUNTIME_DIR=$root/runtime TMPDIR=$root/tmp
  export NO_AT_BRIDGE=1
  unset PN_TEENAGE_MUTANT_NINJA_TRACKER PN_API_SERVER_URL PN_SQLITE_DB_PATH
  # No GStreamer plugins of the machine's: those a desktop installs (its sound
  # server's, Vulkan's, video capture's device providers) would change what
  # listing the cameras does, as no plugin on the set-up's machine does.
  mkdir -p "$root/gstreamer-plugins"
  export GST_PLUGIN_SYSTEM_PATH_1_0=$root/gstreamer-plugins
  unset GST_PLUGIN_SYSTEM_PATH GST_PLUGIN_PATH GST_PLUGIN_PATH_1_0
  [ -n "${PN_KEEP_TEST_DIRS:-}" ] || trap 'rm -rf "$root"' EXIT
  trap 'exit 143' TERM
  trap 'exit 130' INT
  "$0" "${flags[@]}" -- "$@"
  exit $?
fi

# 2. Private X server when asked.
if [ $display = 1 ] && [ -z "${PN_TEST_OWN_DISPLAY:-}" ]; then
  export PN_TEST_OWN_DISPLAY=1
  exec xvfb-run -a -s "-screen 0 ${PN_TEST_SCREEN:-1920x1080x24} -noreset" "$0" "${flags[@]}" -- "$@"
fi

# 3. Private session bus.
if [ -z "${PN_TEST_PRIVATE_BUS:-}" ]; then
  export PN_TEST_PRIVATE_BUS=1
  bus_config=session-bus.conf
  [ $prompting = 1 ] && bus_config=prompting-bus.conf
  exec dbus-run-session --config-file="$here/$bus_config" -- "$0" "${flags[@]}" -- "$@"
fi

# 4. Secret Service when asked: unlocked, and owning its name before the test starts.
if [ $keyring = 1 ]; then
  printf 'pendulo-test' | gnome-keyring-daemon --unlock --components=secrets >/dev/null 2>&1
  for _ in $(seq 1 100); do
    if gdbus call --session --dest org.freedesktop.DBus --object-path /org/freedesktop/DBus \
         --method org.freedesktop.DBus.NameHasOwner org.freedesktop.secrets 2>/dev/null | grep -q true; then
      break
    fi
    sleep 0.05
  done
fi

# 5. On the suite's shared X server, input as fresh as a desktop's when its
#    user starts a program: a suite that runs longer than the idle timeout (10
#    minutes, on a slow machine) would otherwise start tracking as idle. A
#    1-pixel move and back; a move of 0 pixels counts as no input.
if [ $display = 0 ] && [ -n "${DISPLAY:-}" ]; then
  xdotool mousemove_relative -- 1 0 mousemove_relative -- -1 0 ||
    echo "run-isolated: no input could be sent to $DISPLAY; its idle time stays as it is" >&2
fi

exec "$@"
