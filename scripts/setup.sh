#!/usr/bin/env bash
# Installs the build tools and libraries this project needs, if missing.
set -euo pipefail
missing=()
command -v cmake >/dev/null || missing+=(cmake)
command -v ninja >/dev/null || missing+=(ninja-build)
command -v g++ >/dev/null || missing+=(g++)
command -v pkg-config >/dev/null || missing+=(pkg-config)
[ -f /usr/include/gtest/gtest.h ] || missing+=(libgtest-dev libgmock-dev)
[ -f /usr/include/benchmark/benchmark.h ] || missing+=(libbenchmark-dev)
[ -f /usr/include/utf8proc.h ] || missing+=(libutf8proc-dev)
[ -f /usr/include/histedit.h ] || missing+=(libedit-dev)
[ -f /usr/include/boost/context/fiber.hpp ] || missing+=(libboost-context-dev)
[ -f /usr/include/openssl/evp.h ] || missing+=(libssl-dev)
[ -f /usr/include/pcre2.h ] || missing+=(libpcre2-dev)
[ -f /usr/include/sqlite3.h ] || missing+=(libsqlite3-dev)
[ -f /usr/include/yajl/yajl_parse.h ] || missing+=(libyajl-dev)
command -v lua5.4 >/dev/null || missing+=(lua5.4)
[ -f /usr/include/lua5.4/lua.h ] || missing+=(liblua5.4-dev)
[ -x /usr/bin/time ] || missing+=(time)
command -v clang >/dev/null || missing+=(clang)
ls /usr/lib/llvm-14/lib/clang/*/lib/linux/libclang_rt.fuzzer-x86_64.a >/dev/null 2>&1 || missing+=(libclang-rt-14-dev)
if [ ${#missing[@]} -gt 0 ]; then
  echo "installing: ${missing[*]}"
  SUDO=""
  [ "$(id -u)" -ne 0 ] && SUDO=sudo
  $SUDO apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq "${missing[@]}"
fi
