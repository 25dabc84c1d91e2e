# Cross build for Debian's arm64 (aarch64-linux-gnu): the cross compilers and the
# arm64 libraries installed beside the build machine's own (multiarch), as in
# the root that scripts/cross-root.sh makes. Qt's build tools (moc, uic) are
# the build machine's.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR aarch64)
set(CMAKE_C_COMPILER aarch64-linux-gnu-gcc)
set(CMAKE_CXX_COMPILER aarch64-linux-gnu-g++)
set(CMAKE_LIBRARY_ARCHITECTURE aarch64-linux-gnu)
# pkg-config looks only at the target's own .pc files.
set(PKG_CONFIG_EXECUTABLE pkg-config)
set(ENV{PKG_CONFIG_LIBDIR} /usr/lib/aarch64-linux-gnu/pkgconfig:/usr/share/pkgconfig)
set(QT_HOST_PATH /usr)
set(QT_HOST_PATH_CMAKE_DIR /usr/lib/x86_64-linux-gnu/cmake)
# The Debian architecture the package is made for.
set(QD_DEB_ARCH arm64)
