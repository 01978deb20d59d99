#!/usr/bin/env bash
# Checks the floors of src/: platform -> core -> link -> params | scope | tools -> app -> main.cpp.
# A file may include its own folder and any folder of a lower floor; an include that runs up or
# sideways (one feature folder into another) is printed and makes the check fail.
# Usage: scripts/check-floors.sh [src-folder]
set -euo pipefail
src="${1:-$(dirname "$0")/../src}"
cd "$src"

floor() {
    case "$1" in
        platform) echo 0 ;;
        core) echo 1 ;;
        link) echo 2 ;;
        params | scope | tools) echo 3 ;;
        app) echo 4 ;;
        main.cpp) echo 5 ;;
        *) echo -1 ;;
    esac
}

bad=0
while IFS=: read -r file directive; do
    target="$(sed -E 's/^[^"]*"([^"]+)".*/\1/' <<<"$directive")"
    [[ "$target" == */* ]] || continue   # a header of the file's own folder, or a system one
    file="${file#./}"
    from="${file%%/*}"
    to="${target%%/*}"
    [[ "$from" == "$to" ]] && continue
    f="$(floor "$from")"
    t="$(floor "$to")"
    [[ "$t" -lt 0 ]] && continue         # not a folder of src/
    if [[ "$t" -ge "$f" ]]; then
        echo "$file includes $target"
        bad=1
    fi
done < <(grep -rHoE --include='*.cpp' --include='*.h' '^[[:space:]]*#[[:space:]]*include[[:space:]]+"[^"]+"' .)

if [[ "$bad" -ne 0 ]]; then
    echo "floors: includes that run up or sideways (see above)" >&2
    exit 1
fi
echo "floors: every include runs down or stays in its folder"
