# Package lists for tools/deps.sh, sourced by the run and test commands.

# The clang of the release this runs on: the version its `clang` package
# stands for, so that its clang, clang-format and sanitizer runtime come from
# the release itself. The format check and the fuzz build use the same
# version. CLANG_VERSION, when set, chooses another.
release_clang_version() {
  { apt-cache depends clang 2>/dev/null || true; } | sed -n 's/^ *Depends: clang-\([0-9][0-9]*\)$/\1/p' | head -n 1
}
if [ -z "${CLANG_VERSION:-}" ]; then
  # A stable release keeps its version; testing's and other systems' are
  # looked up, in package lists fetched first on a fresh machine. The
  # release is the one that OS_RELEASE_FILE describes, /etc/os-release unless set.
  case $(sed -n 's/^VERSION_CODENAME=//p' "${OS_RELEASE_FILE:-/etc/os-release}" 2>/dev/null) in
    bookworm) CLANG_VERSION=14 ;;
    trixie) CLANG_VERSION=19 ;;
    *)
      CLANG_VERSION=$(release_clang_version)
      if [ -z "$CLANG_VERSION" ]; then
        if [ "$(id -u)" -eq 0 ]; then apt-get update -q >&2; else sudo apt-get update -q >&2; fi
        CLANG_VERSION=$(release_clang_version)
      fi
      ;;
  esac
fi
export CLANG_VERSION

BUILD_PACKAGES=(cmake ninja-build g++ pkg-config qt6-base-dev libgl-dev fonts-dejavu-core)
TEST_PACKAGES=(googletest libgtest-dev "clang-$CLANG_VERSION" "clang-format-$CLANG_VERSION"
  "libclang-rt-$CLANG_VERSION-dev"
  python3  # the scripts' checks, and the count of the test command's closing line
  xvfb xauth openbox xdotool x11-utils imagemagick
  libx11-dev libxtst-dev libxrandr-dev dpkg-dev file desktop-file-utils lintian appstream
  dbus-daemon at-spi2-core python3-pyatspi xclip
  dbus-x11  # dbus-launch, which starts a session bus for a program that finds none; a test checks that none outlives the viewer
  qt6-wayland  # the toolkit's Wayland platform, whose failed connection a test meets
  # Wayland compositors the end-to-end tests start, their screenshot tools
  # (Weston's own screenshooter comes with it), a virtual keyboard for sway,
  # and wayland-info, which lists what a compositor offers.
  weston sway grim wtype wayland-utils
  # GNOME's compositor, and PipeWire with its session manager, which carry
  # its screen cast to the tests' helper (built against libpipewire-0.3-dev).
  mutter pipewire wireplumber libpipewire-0.3-dev libglib2.0-bin
  # KDE's compositor with its frame, and what its tests' helper is built against.
  kwin-wayland kwin-style-breeze libwayland-dev
  diffoscope-minimal)  # what differs between two builds of the package
