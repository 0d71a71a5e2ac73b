#!/bin/sh
# A host outside the build tree: installs rpcctl from the build tree into a temporary
# prefix, builds the C host against the installed library with nothing but pkg-config, and
# runs it against the CTI server program.
#
# Usage: installed_host.sh <cmake> <build dir> <host source> <server program> <cc> [cflags]
set -eu
cmake=$1 build=$2 source=$3 server=$4 cc=$5 extra=${6:-}
work=$(mktemp -d /tmp/rpcctl_host_XXXXXX)
trap 'rm -rf "$work"' EXIT

set -x
"$cmake" --install "$build" --component rpcctl_runtime --prefix "$work/prefix"
"$cmake" --install "$build" --component rpcctl_dev --prefix "$work/prefix"
PKG_CONFIG_PATH=$(dirname "$(find "$work/prefix" -name rpcctl.pc)")
export PKG_CONFIG_PATH
pkg-config --modversion rpcctl
pkg-config --cflags --libs rpcctl
mkdir "$work/host"
cp "$source" "$work/host/host.c"
cd "$work/host"
# shellcheck disable=SC2046,SC2086 # word splitting of the flags is wanted
"$cc" $extra -o host host.c $(pkg-config --cflags --libs rpcctl) \
  -Wl,-rpath,"$(pkg-config --variable=libdir rpcctl)"
./host "$server"
