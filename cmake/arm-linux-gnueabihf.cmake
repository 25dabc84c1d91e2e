# Cross build for Debian's armhf (arm-linux-gnueabihf): the cross compilers and the
# armhf libraries installed beside the build machine's own (multiarch), as in
# the root that scripts/cross-root.sh makes. Qt's build tools (moc, uic) are
# the build machine's.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR arm)
set(CMAKE_C_COMPILER arm-linux-gnueabihf-gcc)
set(CMAKE_CXX_COMPILER arm-linux-gnueabihf-g++)
set(CMAKE_LIBRARY_ARCHITECTURE arm-linux-gnueabihf)
# pkg-config looks only at the target's own .pc files.
set(PKG_CONFIG_EXECUTABLE pkg-config)
set(ENV{PKG_CONFIG_LIBDIR} /usr/lib/arm-linux-gnueabihf/pkgconfig:/usr/share/pkgconfig)
set(QT_HOST_PATH /usr)
set(QT_HOST_PATH_CMAKE_DIR /usr/lib/x86_64-linux-gnu/cmake)
# The Debian architecture the package is made for.
set(QD_DEB_ARCH armhf)
