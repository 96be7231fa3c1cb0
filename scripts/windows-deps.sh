#!/usr/bin/env bash
# Builds the Windows (x86_64-w64-mingw32, POSIX threads) libraries the portable host needs, from
# Debian's source packages: zlib, brotli, libcurl over Schannel, a static ICU trimmed to UTS #46, and
# GoogleTest from /usr/src/googletest. Prints the install prefix on its last line.
# The result is cached outside the clone, keyed by the pinned versions and this script, so only
# the first run pays for the builds: ${KORVEL_WIN_DEPS_CACHE:-~/.cache/korvel/windows-deps}/<key>.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)

# Main-archive versions (bookworm). Security-update sources are not served as source packages
# on the main mirror, so the pins name what bookworm's point release carries.
pins=(
  "zlib=1:1.2.13.dfsg-1"
  "brotli=1.0.9-2"
  "curl=7.88.1-10+deb12u15"
  "icu=72.1-3+deb12u1"
)
mirror=${KORVEL_DEBIAN_MIRROR:-http://deb.debian.org/debian}
triple=x86_64-w64-mingw32
jobs=${KORVEL_BUILD_JOBS:-$(nproc)}

cache_root=${KORVEL_WIN_DEPS_CACHE:-$HOME/.cache/korvel/windows-deps}
key=$( { printf '%s\n' "${pins[@]}" "$mirror"; cat "$0" "$here/cmake/mingw-w64-x86_64.cmake";
         dpkg-query -W -f='${Version}\n' g++-mingw-w64-x86-64-posix googletest icu-devtools; } | sha256sum | cut -c1-16)
prefix=$cache_root/$key
if [ -f "$prefix/.complete" ]; then
  echo "windows deps: cached" >&2
  echo "$prefix"
  exit 0
fi

work=$cache_root/work-$key
# Sources fetched by an interrupted run are kept; every build starts afresh.
rm -rf "$prefix" "$work/build"
mkdir -p "$work/src" "$work/build" "$prefix"
log() { echo "windows deps: $*" >&2; }

# A private apt set-up that only adds source entries; the machine's own apt configuration and
# state are neither read for sources nor changed.
apt_dir=$work/apt
mkdir -p "$apt_dir/lists/partial" "$apt_dir/cache/archives/partial"
echo "deb-src $mirror bookworm main" >"$apt_dir/sources.list"
apt_opts=(-o "Dir::Etc::SourceList=$apt_dir/sources.list" -o Dir::Etc::SourceParts=/dev/null
          -o "Dir::State::Lists=$apt_dir/lists" -o "Dir::Cache=$apt_dir/cache"
          -o Debug::NoLocking=1 -o APT::Sandbox::User=root)
if [ ! -f "$work/src/.fetched" ]; then
  log "fetching source packages"
  rm -rf "$work/src" && mkdir -p "$work/src"
  apt-get "${apt_opts[@]}" -qq update >&2
  (cd "$work/src" && apt-get "${apt_opts[@]}" -qq source "${pins[@]}" >&2)
  touch "$work/src/.fetched"
fi
srcdir() { find "$work/src" -maxdepth 1 -mindepth 1 -type d -name "$1-*" | head -n1; }

export PATH="$PATH"
cc=$triple-gcc-posix
cxx=$triple-g++-posix
ar=$triple-gcc-ar-posix
ranlib=$triple-gcc-ranlib-posix
opt="-O2"

log "zlib"
zsrc=$(srcdir zlib)
mkdir -p "$work/build/zlib"
(cd "$work/build/zlib"
 for f in adler32 compress crc32 deflate gzclose gzlib gzread gzwrite infback inffast inflate inftrees trees uncompr zutil; do
   "$cc" $opt -c "$zsrc/$f.c" -o "$f.o"
 done
 "$ar" rcs libz.a ./*.o) >&2
install -D -m 644 "$work/build/zlib/libz.a" "$prefix/lib/libz.a"
install -D -m 644 -t "$prefix/include" "$zsrc/zlib.h" "$zsrc/zconf.h"

log "brotli"
bsrc=$(srcdir brotli)
mkdir -p "$work/build/brotli"
(cd "$work/build/brotli"
 for f in "$bsrc"/c/common/*.c "$bsrc"/c/dec/*.c; do
   "$cc" $opt -I"$bsrc/c/include" -c "$f" -o "$(basename "$(dirname "$f")")_$(basename "$f" .c).o"
 done
 "$ar" rcs libbrotlicommon.a common_*.o
 # The decoder archive carries the common objects too, so link order never matters.
 "$ar" rcs libbrotlidec.a dec_*.o common_*.o) >&2
install -D -m 644 -t "$prefix/lib" "$work/build/brotli/libbrotlicommon.a" "$work/build/brotli/libbrotlidec.a"
mkdir -p "$prefix/include"
cp -r "$bsrc/c/include/brotli" "$prefix/include/"

log "GoogleTest"
cmake -S /usr/src/googletest -B "$work/build/gtest" -G Ninja -DCMAKE_BUILD_TYPE=Release \
  -DCMAKE_TOOLCHAIN_FILE="$here/cmake/mingw-w64-x86_64.cmake" -DKORVEL_WIN_DEPS="$prefix" \
  -DCMAKE_INSTALL_PREFIX="$prefix" -Dgtest_disable_pthreads=OFF >&2
cmake --build "$work/build/gtest" -j "$jobs" >&2
cmake --install "$work/build/gtest" >&2

log "libcurl (Schannel, zlib, brotli)"
csrc=$(srcdir curl)
cmake -S "$csrc" -B "$work/build/curl" -G Ninja -DCMAKE_BUILD_TYPE=Release \
  -DCMAKE_TOOLCHAIN_FILE="$here/cmake/mingw-w64-x86_64.cmake" -DKORVEL_WIN_DEPS="$prefix" \
  -DCMAKE_INSTALL_PREFIX="$prefix" -DBUILD_SHARED_LIBS=OFF -DBUILD_CURL_EXE=OFF -DBUILD_TESTING=OFF \
  -DCURL_CA_BUNDLE=none -DCURL_CA_PATH=none \
  -DCURL_USE_SCHANNEL=ON -DCURL_USE_OPENSSL=OFF -DCURL_USE_LIBSSH2=OFF -DCURL_USE_LIBPSL=OFF \
  -DUSE_NGHTTP2=OFF -DUSE_LIBIDN2=OFF -DUSE_WIN32_IDN=OFF -DCURL_DISABLE_LDAP=ON -DENABLE_MANUAL=OFF \
  -DCURL_ZLIB=ON -DZLIB_LIBRARY="$prefix/lib/libz.a" -DZLIB_INCLUDE_DIR="$prefix/include" \
  -DCURL_BROTLI=ON -DBROTLIDEC_LIBRARY="$prefix/lib/libbrotlidec.a" \
  -DBROTLICOMMON_LIBRARY="$prefix/lib/libbrotlicommon.a" -DBROTLI_INCLUDE_DIR="$prefix/include" >&2
cmake --build "$work/build/curl" -j "$jobs" >&2
cmake --install "$work/build/curl" >&2

# ICU: only the common library (UTS #46 lives there) with data holding just the UTS #46
# normalisation. Debian's source ships the prebuilt data archive and its loose items, against
# which ICU's data filter has no effect, so the one item is packaged with the machine's ICU 72
# tools (icu-devtools, the same release) and compiled in. No configure: ICU's cross build would
# need a native ICU build tree first, for nothing but those two tools.
log "ICU common, UTS #46 data only"
isrc=$(srcdir icu)/source
ibuild=$work/build/icu
mkdir -p "$ibuild/items"
cp "$isrc/data/in/uts46.nrm" "$ibuild/items/"
echo uts46.nrm >"$ibuild/items.txt"
icu_major=$(sed -n 's/^#define U_ICU_VERSION_MAJOR_NUM \([0-9]*\).*/\1/p' "$isrc/common/unicode/uvernum.h")
# UTS #46 needs neither converters nor break iterators nor services; leaving them out halves
# the compile. Users see the same configuration through the .pc file.
icu_config="U_STATIC_IMPLEMENTATION UCONFIG_NO_CONVERSION=1 UCONFIG_NO_LEGACY_CONVERSION=1 UCONFIG_NO_BREAK_ITERATION=1 UCONFIG_NO_SERVICE=1"
icupkg -tl -s "$ibuild/items" -a "$ibuild/items.txt" new "$ibuild/icudt${icu_major}l.dat" >&2
# The C symbol comes from the file name and must be ICU's entry point, icudt<major>_dat.
cp "$ibuild/icudt${icu_major}l.dat" "$ibuild/icudt${icu_major}.dat"
genccode -d "$ibuild" "$ibuild/icudt${icu_major}.dat" >&2
cat >"$ibuild/CMakeLists.txt" <<CMAKE
cmake_minimum_required(VERSION 3.25)
project(icu_common CXX C)
file(GLOB sources "$isrc/common/*.cpp")
# The data is plain C outside the library's own code (whose UChar is C++'s char16_t).
add_library(icudata OBJECT "$ibuild/icudt${icu_major}_dat.c")
target_include_directories(icudata PRIVATE "$isrc/common")
target_compile_definitions(icudata PRIVATE U_STATIC_IMPLEMENTATION)
add_library(icuuc STATIC \${sources} \$<TARGET_OBJECTS:icudata>)
target_include_directories(icuuc PRIVATE "$isrc/common")
target_compile_definitions(icuuc PRIVATE U_COMMON_IMPLEMENTATION U_ATTRIBUTE_DEPRECATED= $icu_config)
set_target_properties(icuuc PROPERTIES CXX_STANDARD 17)
CMAKE
cmake -S "$ibuild" -B "$ibuild/out" -G Ninja -DCMAKE_BUILD_TYPE=Release \
  -DCMAKE_TOOLCHAIN_FILE="$here/cmake/mingw-w64-x86_64.cmake" -DKORVEL_WIN_DEPS="$prefix" >&2
cmake --build "$ibuild/out" -j "$jobs" >&2
install -D -m 644 "$ibuild/out/libicuuc.a" "$prefix/lib/libicuuc.a"
mkdir -p "$prefix/include/unicode"
cp "$isrc"/common/unicode/*.h "$prefix/include/unicode/"
mkdir -p "$prefix/lib/pkgconfig"
cat >"$prefix/lib/pkgconfig/icu-uc.pc" <<PC
prefix=$prefix
Name: icu-uc
Description: ICU common library with UTS #46 data, static
Version: $(sed -n 's/^#define U_ICU_VERSION "\(.*\)"/\1/p' "$isrc/common/unicode/uvernum.h")
Cflags: -I\${prefix}/include $(printf -- ' -D%s' $icu_config)
Libs: -L\${prefix}/lib -licuuc
PC

# nlohmann/json is header-only and the same for every target: the machine's copy is used.
mkdir -p "$prefix/include" "$prefix/share/cmake"
cp -r /usr/include/nlohmann "$prefix/include/"
cp -r /usr/share/cmake/nlohmann_json "$prefix/share/cmake/"

touch "$prefix/.complete"
rm -rf "$work"
log "done"
echo "$prefix"
