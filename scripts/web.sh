#!/usr/bin/env bash
# The browser build: installs what is missing (emscripten, node-acorn,
# chromium, ...), builds SDL2, Bullet and Recast/Detour from Debian's source
# packages once into a cache outside the tree, builds karvoth.html/.js/.wasm
# with the content packed, and serves it at a printed address.
#
#   bash scripts/web.sh            build and serve (Ctrl+C stops)
#   bash scripts/web.sh --build    build only
#   bash scripts/web.sh --test     build, then run the browser tests
#
# Settings: KARVOTH_WEB_CACHE (dependency cache; default /var/cache/karvoth-web
# for root, else $XDG_CACHE_HOME/karvoth-web), KARVOTH_WEB_PORT (8080),
# KARVOTH_WEB_HOST (127.0.0.1), KARVOTH_WEB_BUILD (build folder; build/web).
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$root"

mode=serve
case "${1:-}" in
  "") ;;
  --build) mode=build ;;
  --test) mode=test ;;
  --help|-h) sed -n '2,13p' "$0" | sed 's/^# \{0,1\}//'; exit 0 ;;
  *) echo "web: unknown option '$1' (try --help)" >&2; exit 2 ;;
esac

if [[ "$(id -u)" == 0 ]]; then
  cache="${KARVOTH_WEB_CACHE:-/var/cache/karvoth-web}"
  sudo=""
else
  cache="${KARVOTH_WEB_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/karvoth-web}"
  sudo="sudo"
fi
mkdir -p "$cache"
jobs="${KARVOTH_WEB_JOBS:-$(nproc)}"
start=$SECONDS

# --- Debian packages -------------------------------------------------------
# cmake, ninja and pkg-config come with the desktop set (scripts/setup.sh).
wanted=(emscripten node-acorn chromium dpkg-dev cmake ninja-build
        nlohmann-json3-dev libstb-dev fonts-dejavu-core libgl-dev python3)
# npm drives the browser tests; a Node.js that ships its own npm counts.
command -v npm >/dev/null || wanted+=(npm)
missing=()
for pkg in "${wanted[@]}"; do
  status="$(dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null || true)"
  [[ "$status" == "install ok installed" ]] || missing+=("$pkg")
done
apt_updated=0
if ((${#missing[@]})); then
  echo "web: installing ${missing[*]}"
  export DEBIAN_FRONTEND=noninteractive
  $sudo apt-get update -qq
  apt_updated=1
  $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
# Debian's emcc finds acorn here.
export NODE_PATH="/usr/share/nodejs${NODE_PATH:+:$NODE_PATH}"

# --- Dependencies from Debian's sources, built once with emcc -------------
prefix="$cache/prefix"
src="$cache/src"
stamp="$prefix/.built-v1"
if [[ ! -f "$stamp" ]]; then
  echo "web: building SDL2, Bullet and Recast/Detour for the browser into $cache (once)"
  mkdir -p "$src" "$prefix"
  # apt-get source needs deb-src lines: add a twin of the deb sources.
  if ! grep -rqs '^Types:.*deb-src\|^deb-src' /etc/apt/sources.list /etc/apt/sources.list.d/; then
    base=/etc/apt/sources.list.d/debian.sources
    if [[ -f "$base" ]]; then
      sed 's/^Types: deb$/Types: deb-src/' "$base" |
        $sudo tee /etc/apt/sources.list.d/karvoth-deb-src.sources >/dev/null
    elif [[ -f /etc/apt/sources.list ]]; then
      grep '^deb ' /etc/apt/sources.list | sed 's/^deb /deb-src /' |
        $sudo tee /etc/apt/sources.list.d/karvoth-deb-src.list >/dev/null
    else
      echo "web: no apt sources to derive deb-src lines from" >&2
      exit 1
    fi
    apt_updated=0
  fi
  if ((apt_updated == 0)); then $sudo apt-get update -qq; fi
  (cd "$src" && apt-get source --download-only -qq libsdl2 bullet recastnavigation)
  for pkg in libsdl2 bullet recastnavigation; do
    dsc="$(ls "$src"/${pkg}_*.dsc | head -1)"
    rm -rf "$src/$pkg"
    dpkg-source --no-check -x "$dsc" "$src/$pkg" >/dev/null
  done

  build_dep() {  # name, then cmake options
    local name="$1"; shift
    echo "web: building $name"
    emcmake cmake -S "$src/$name" -B "$cache/build/$name" -G Ninja \
      -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX="$prefix" \
      -DCMAKE_POLICY_DEFAULT_CMP0077=NEW "$@" >"$cache/build-$name.log" 2>&1 ||
      { tail -30 "$cache/build-$name.log"; exit 1; }
    cmake --build "$cache/build/$name" -j "$jobs" >>"$cache/build-$name.log" 2>&1 ||
      { tail -30 "$cache/build-$name.log"; exit 1; }
    cmake --install "$cache/build/$name" >>"$cache/build-$name.log" 2>&1 ||
      { tail -30 "$cache/build-$name.log"; exit 1; }
  }
  build_dep libsdl2 -DSDL_SHARED=OFF -DSDL_STATIC=ON -DSDL_TEST=OFF
  build_dep bullet -DBUILD_BULLET2_DEMOS=OFF -DBUILD_CPU_DEMOS=OFF -DBUILD_OPENGL3_DEMOS=OFF \
    -DBUILD_EXTRAS=OFF -DBUILD_UNIT_TESTS=OFF -DBUILD_PYBULLET=OFF -DBUILD_SHARED_LIBS=OFF \
    -DINSTALL_LIBS=ON -DUSE_GLUT=OFF -DUSE_GRAPHICAL_BENCHMARK=OFF
  build_dep recastnavigation -DRECASTNAVIGATION_DEMO=OFF -DRECASTNAVIGATION_TESTS=OFF \
    -DRECASTNAVIGATION_EXAMPLES=OFF -DBUILD_SHARED_LIBS=OFF
  # SDL's generated SDL_config.h sits apart from its headers: one folder with both.
  sdlinc="$(ls -d "$prefix"/include/SDL2)"
  cfg="$(find "$cache/build/libsdl2" -path '*include-config-release*' -name SDL_config.h | head -1 || true)"
  if [[ -n "$cfg" ]]; then cp "$cfg" "$sdlinc/SDL_config.h"; fi
  touch "$stamp"
fi
echo "web: dependencies ready in $prefix ($((SECONDS - start)) s so far)"

if [[ "${KARVOTH_WEB_DEPS_ONLY:-}" == 1 ]]; then exit 0; fi

# --- The game -------------------------------------------------------------
build="${KARVOTH_WEB_BUILD:-$root/build/web}"
if [[ ! -f "$build/build.ninja" ]]; then
  emcmake cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release \
    -DKARVOTH_WEB_PREFIX="$prefix" -DKARVOTH_BUILD_TESTS=OFF -DKARVOTH_BUILD_BENCH=OFF \
    -DCMAKE_CXX_FLAGS="-fexceptions" >/dev/null
fi
game_start=$SECONDS
cmake --build "$build" -j "$jobs" --target karvoth-web
out="$build/apps/karvoth-web"
echo "web: built $out/karvoth.html in $((SECONDS - game_start)) s ($((SECONDS - start)) s in all)"
sizes="$(cd "$out" && for f in karvoth.html karvoth.js karvoth.wasm karvoth.data; do
  printf '%s %s KB (%s KB gzipped)  ' "$f" $(( $(stat -c %s "$f") / 1024 )) $(( $(gzip -9c "$f" | wc -c) / 1024 ));
done)"
echo "web: $sizes"

case "$mode" in
  build) ;;
  serve)
    exec node "$root/scripts/web-serve.mjs" "$out" "${KARVOTH_WEB_PORT:-8080}" "${KARVOTH_WEB_HOST:-127.0.0.1}" ;;
  test)
    # The browser tests play against the native relay and a desktop client.
    bash scripts/setup.sh
    bash scripts/build.sh --target karvoth karvoth-relay
    (cd tests/web && { [[ -d node_modules/puppeteer-core ]] || npm ci --no-audit --no-fund; })
    export KARVOTH_WEB_DIR="$out" KARVOTH_NATIVE_DIR="$root/build/release"
    cd tests/web && exec node --test --test-concurrency=1 . ;;
esac
