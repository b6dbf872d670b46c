#!/usr/bin/env bash
# Each folder includes only from the layers below it: ui → app → browsing → transfers → session →
# transport, adb, archive → common; the tools from transfers and below. The application entry
# (src/app/main.cpp) alone also starts the window.
set -euo pipefail
cd "$1"
declare -A allowed=(
    [src/common]="common"
    [src/archive]="archive common"
    [src/adb]="adb common"
    [src/transport]="transport archive common"
    [src/session]="session transport adb common"
    [src/transfers]="transfers session transport adb archive common"
    [src/browsing]="browsing transfers session transport adb archive common"
    [src/app]="app browsing transfers session transport adb archive common"
    [src/ui]="ui app browsing transfers session transport adb archive common"
    [tools]="transfers session transport adb archive common"
)
failed=0
for folder in "${!allowed[@]}"; do
    while IFS= read -r line; do
        file=${line%%:*}
        layer=$(sed -E 's/.*#include "([a-z]+)\/.*/\1/' <<<"$line")
        [ "$file" = src/app/main.cpp ] && [ "$layer" = ui ] && continue
        if ! grep -qw "$layer" <<<"${allowed[$folder]}"; then
            echo "$file includes from $layer/, a layer it may not use: $line" >&2
            failed=1
        fi
    done < <(grep -rHE '^#include "[a-z]+/' "$folder" --include='*.cpp' --include='*.h' || true)
done
exit $failed
