# Shared by the project's scripts: install what is missing, once.
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"

need_packages() {
    local missing=()
    for p in "$@"; do
        dpkg -s "$p" >/dev/null 2>&1 || missing+=("$p")
    done
    if [ ${#missing[@]} -gt 0 ]; then
        echo "installing: ${missing[*]}" >&2
        local sudo=""
        [ "$(id -u)" -eq 0 ] || sudo="sudo"
        $sudo apt-get update -q >&2
        DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -q --no-install-recommends "${missing[@]}" >&2
    fi
}

# ZELKOR_JOBS caps the build and test parallelism (several checkouts building on one machine).
jobs() { echo "${ZELKOR_JOBS:-$(nproc 2>/dev/null || echo 2)}"; }

# Wine for the Windows builds' programs. wine_env PREFIX points every later Wine start at
# PREFIX, quietly; wine_up PREFIX also starts a persistent, warmed-up server there, so that
# each start then takes milliseconds (and CTest's pipes are not held open by Wine's helpers);
# wine_down stops that server.
WINE=/usr/lib/wine/wine64
WINESERVER=/usr/lib/wine/wineserver
wine_env() {
    export WINEPREFIX="$1" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
    mkdir -p "$WINEPREFIX"
}
wine_up() {
    wine_env "$1"
    "$WINESERVER" -p 2>/dev/null || true  # already running for this prefix: fine
    "$WINE" cmd /c exit </dev/null >/dev/null 2>&1 || true
}
wine_down() { "$WINESERVER" -k 2>/dev/null || true; }
