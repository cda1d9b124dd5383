# Shared by the scripts: configure and build one tree under build/<name>.
top=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
export CCACHE_BASEDIR="$top"
export CCACHE_DIR="${CCACHE_DIR:-$HOME/.cache/ccache}"
export CCACHE_MAXSIZE="${CCACHE_MAXSIZE:-20G}"
jobs=$(nproc)

# build_tree <name> <cmake args...>
build_tree() {
  local name=$1; shift
  local dir="$top/build/$name"
  cmake -S "$top" -B "$dir" -G Ninja \
    -DCMAKE_C_COMPILER=gcc -DCMAKE_CXX_COMPILER=g++ \
    -DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DZT_UNITY_BUILD=ON "$@" >/dev/null
  cmake --build "$dir" -j "$jobs"
}
