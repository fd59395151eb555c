# Package lists for tools/deps.sh, sourced by the run and test commands.
BUILD_PACKAGES=(cmake ninja-build g++ pkg-config qt6-base-dev libgl-dev fonts-dejavu-core)
TEST_PACKAGES=(googletest libgtest-dev clang-14 clang-format-14 libclang-rt-14-dev
  xvfb xauth openbox xdotool x11-utils imagemagick
  libx11-dev libxtst-dev dpkg-dev file desktop-file-utils lintian appstream
  dbus-daemon at-spi2-core python3-pyatspi xclip
  qt6-wayland)  # the toolkit's Wayland platform, whose failed connection a test meets
